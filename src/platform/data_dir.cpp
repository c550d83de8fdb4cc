/*
 * Picks the per-user data folder from the environment or the password database, and strips group
 * and other access from a data folder and its contents.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "runtime/private_files.h"

namespace tarvix::platform {

std::filesystem::path default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  std::filesystem::path base;
  if (home && home[0] == '/') {
    base = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  } else {
    base = "/tmp";
  }
  return base / ".local" / "share" / kAppIdentifier;
}

namespace {

// Clears the group and other bits of `path` itself, never of what a link points to.
void narrow(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  // Owner and special bits stay: 0755 becomes 0700, and 0644 becomes 0600.
  if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 07700);
}

}  // namespace

Status make_data_dir_private(const std::filesystem::path& dir) {
  TRY_STATUS(create_private_dirs(dir));
  narrow(dir);
  std::error_code ec;
  // The default options do not descend into linked folders. Each folder is narrowed before it is
  // entered, which works because its owner bits are kept.
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    narrow(it->path());
  }
  return {};
}

}  // namespace tarvix::platform
