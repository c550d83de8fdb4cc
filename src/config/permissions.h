// The main window's permission set for plugin commands.
#pragma once

#include "shell/permissions.h"

namespace tarvix::config {

// Every plugin command the main window's pages may call; the program's own commands are
// not plugin commands and are never checked against it.
shell::PermissionSet main_window_permissions();

}  // namespace tarvix::config
