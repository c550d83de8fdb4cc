// The settings handed to plugins when they start.
#pragma once

#include "shell/builder.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/updater_plugin.h"

namespace tarvix::config {

using shell::ShellSettings;
using shell::UpdaterSettings;

// The product name and version that the shell's "app" plugin answers.
shell::AppInfo app_info();
ShellSettings shell_settings();
// The endpoint and key are build settings (TARVIX_UPDATE_ENDPOINT, TARVIX_UPDATE_PUBKEY).
UpdaterSettings updater_settings();

}  // namespace tarvix::config
