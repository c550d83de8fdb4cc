// Assembles an application: plugins in order, the setup hook, the command dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc/call.h"
#include "shell/plugin.h"

namespace tarvix::shell {

// What the shell's own "app" plugin answers about the program.
struct AppInfo {
  std::string name;
  std::string version;
};

using SetupHook = std::function<Status(AppHandle&)>;
using InvokeHandler = std::function<bool(AppHandle&, Call&)>;

struct AppBuilder {
  AppInfo info;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  InvokeHandler invoke_handler;

  AppBuilder& plugin(std::unique_ptr<Plugin> p) {
    plugins.push_back(std::move(p));
    return *this;
  }
};

}  // namespace tarvix::shell
