#include "shell/permissions.h"

#include <algorithm>

namespace tarvix::shell {

Status PermissionSet::check(std::string_view full_command) const {
  if (std::find(granted_.begin(), granted_.end(), full_command) != granted_.end()) return {};
  return fail("Command " + std::string(full_command) + " not allowed by ACL");
}

}  // namespace tarvix::shell
