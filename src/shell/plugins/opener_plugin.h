// The URL opener: "open_url" {url, with?} opens an address under the same rule as the
// process shell's "open". The main window's permission set grants none of its commands.
#pragma once

#include <memory>

#include "shell/plugins/shell_plugin.h"

namespace tarvix::shell {

std::unique_ptr<Plugin> make_opener_plugin(UriLauncher launcher);

}  // namespace tarvix::shell
