/*
 * Decides by exact match on command and window label whether a call is allowed; whatever no grant
 * lists is refused.
 */
#include "shell/permissions.h"

#include <algorithm>

namespace tarvix::shell {

PermissionSet::PermissionSet(std::vector<std::string> granted) {
  for (auto& command : granted) grants_.push_back({std::move(command), {"main"}, std::nullopt});
}

const Grant* PermissionSet::find(std::string_view full_command, std::string_view window) const {
  // A grant for other windows does not end the search, since a later one may name the same command
  // for this window.
  for (const auto& g : grants_) {
    if (g.command != full_command) continue;
    if (std::find(g.windows.begin(), g.windows.end(), window) != g.windows.end()) return &g;
  }
  return nullptr;
}

Status PermissionSet::check(std::string_view full_command, std::string_view window) const {
  if (find(full_command, window)) return {};
  return fail("Command " + std::string(full_command) + " not allowed by ACL");
}

// The pointer leads into grants_, so it must not outlive this set.
const UrlScope* PermissionSet::scope(std::string_view full_command, std::string_view window) const {
  const Grant* g = find(full_command, window);
  return g && g->scope ? &*g->scope : nullptr;
}

}  // namespace tarvix::shell
