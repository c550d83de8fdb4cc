// The shell's own "app" plugin: what the page may ask about the program itself.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace tarvix::shell {

// "name" and "version" answer the product name and version of the configuration.
std::unique_ptr<Plugin> make_app_plugin();

}  // namespace tarvix::shell
