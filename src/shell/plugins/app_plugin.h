// The shell's own "app" plugin: what the page may ask about the program itself.
#pragma once

#include <memory>

#include "shell/builder.h"
#include "shell/plugin.h"

namespace tarvix::shell {

// "name" and "version" answer the product name and version of `info`.
std::unique_ptr<Plugin> make_app_plugin(AppInfo info);

}  // namespace tarvix::shell
