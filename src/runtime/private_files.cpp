/*
 * Walks up from the wanted folder to the nearest existing one, then creates the missing folders
 * from the top down, as mkdir needs each parent in place. Files are created exclusively and closed
 * at once.
 */
#include "runtime/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/os_error.h"

namespace tarvix {

Status create_private_dirs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  auto start = dir.lexically_normal();
  // A trailing slash leaves an empty last component; "a/b/" becomes "a/b" here.
  if (!start.has_filename()) start = start.parent_path();
  for (auto p = start; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(os_error_text(errno));
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the stat.
    if (::mkdir(it->c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      return fail(os_error_text(errno));
    }
  }
  return {};
}

void create_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
  if (fd >= 0) ::close(fd);
}

}  // namespace tarvix
