// The main window's permission set for plugin commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace tarvix::shell {

class PermissionSet {
 public:
  // `granted`: full command names ("plugin:dialog|open") the window may call.
  explicit PermissionSet(std::vector<std::string> granted) : granted_(std::move(granted)) {}

  // Nothing, or "Command {full name} not allowed by ACL".
  Status check(std::string_view full_command) const;

 private:
  std::vector<std::string> granted_;
};

}  // namespace tarvix::shell
