// The main window's permission set for plugin commands.
#pragma once

#include "shell/permissions.h"

namespace tarvix::config {

shell::PermissionSet main_window_permissions();

}  // namespace tarvix::config
