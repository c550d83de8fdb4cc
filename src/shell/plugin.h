// A plugin of the window shell: a name, an optional set-up, commands the page calls as
// "plugin:{name}|{command}", and an optional navigation filter.
#pragma once

#include <optional>
#include <string>

#include "ipc/call.h"
#include "runtime/result.h"
#include "shell/app_handle.h"

namespace tarvix::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Runs once while the application is built, in registration order.
  virtual Status setup(AppHandle&) { return {}; }
  // Takes the call (and answers it, now or later) when `call.command` is one of its
  // commands (the part after "|"); false otherwise.
  virtual bool handle(AppHandle&, Call&) { return false; }
  // Consulted for every navigation of every web view; false stops it.
  virtual bool allow_navigation(AppHandle&, const std::string& /*url*/) { return true; }
};

}  // namespace tarvix::shell
