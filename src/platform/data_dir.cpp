#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace tarvix::platform
