// The main window's permission set for plugin commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url_scope.h"
#include "runtime/result.h"

namespace tarvix::shell {

using net::UrlScope;

// One allowed command: its full name ("plugin:dialog|open"), the window labels it is
// allowed for, and the scope handed to the plugin.
struct Grant {
  std::string command;
  std::vector<std::string> windows;
  std::optional<UrlScope> scope;
};

class PermissionSet {
 public:
  explicit PermissionSet(std::vector<Grant> grants) : grants_(std::move(grants)) {}
  // `granted`: full command names the main window may call, without scopes.
  explicit PermissionSet(std::vector<std::string> granted);

  // Nothing when `window` may call the command, else "Command {full name} not allowed by ACL".
  Status check(std::string_view full_command, std::string_view window = "main") const;

  // The command's scope for `window`, or null when it has none or is not granted.
  const UrlScope* scope(std::string_view full_command, std::string_view window = "main") const;

  const std::vector<Grant>& grants() const { return grants_; }

 private:
  const Grant* find(std::string_view full_command, std::string_view window) const;
  std::vector<Grant> grants_;
};

}  // namespace tarvix::shell
