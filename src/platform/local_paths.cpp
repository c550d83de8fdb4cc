/*
 * Checks a local transfer path and turns it into the canonical path to use. Checks on the text
 * come first, then the file system is asked: an upload resolves the whole path, a download only
 * its parent folder, since the file itself may not exist yet. The UTF-8 check comes last, because
 * following links can bring in names that were not in the text.
 */
#include "platform/local_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/os_error.h"
#include "runtime/utf8.h"

namespace tarvix::platform {

namespace {

// The pieces between separators, skipping empty and "." pieces.
std::vector<std::string_view> segments(std::string_view path) {
  // "/a//b/./c/" gives "a", "b" and "c". The pieces are views into `path`, which must outlive
  // them.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view piece = path.substr(i, j - i);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    i = j + 1;
  }
  return out;
}

Result<std::string> canonical(const std::string& path, const char* prefix) {
  // realpath allocates the result with malloc, hence free as the deleter; it fails when the path
  // does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(prefix + os_error_text(errno));
  return std::string(resolved.get());
}

Result<std::string> checked_utf8(std::string path) {
  if (utf8_error(path)) return fail(kLocalPathNotUtf8);
  return path;
}

}  // namespace

Result<std::string> validate_local_path(std::string_view text, LocalPathMode mode) {
  const std::string_view path = trim_white_space(text);
  if (path.empty() || path.find('\0') != std::string_view::npos) return fail(kInvalidLocalPath);
  if (path.front() != '/') return fail(kLocalPathNotAbsolute);
  const auto parts = segments(path);
  for (auto part : parts) {
    // Whole segments are compared, so a name such as "a..b" is accepted.
    if (part == "..") return fail(kPathTraversal);
  }

  if (mode == LocalPathMode::Upload) {
    TRY_ASSIGN(std::string resolved, canonical(std::string(path), "Invalid local file path: "));
    // Only a regular file can be read to its end: a folder, a named pipe or a device
    // would fail or never end.
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kNotRegularFile);
    return checked_utf8(std::move(resolved));
  }

  if (parts.empty()) return fail(kNoParentDirectory);
  std::string parent = "/";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent.append(parts[i]);
    parent.push_back('/');
  }
  TRY_ASSIGN(std::string resolved, canonical(parent, kInvalidDownloadDirectory));
  // Only the root comes back with a trailing slash. "/tmp/./out" has the parent "/tmp/", which, if
  // no link is involved, resolves to "/tmp" and ends as "/tmp/out".
  if (resolved.back() != '/') resolved.push_back('/');
  resolved.append(parts.back());
  return checked_utf8(std::move(resolved));
}

}  // namespace tarvix::platform
