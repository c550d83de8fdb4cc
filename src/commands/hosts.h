// Host commands.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

// Declares the handlers that create, update, delete and move hosts, sharing one CommandContext
// signature.
CommandResult create_host(CommandContext& ctx);
CommandResult update_host(CommandContext& ctx);
CommandResult delete_host(CommandContext& ctx);
CommandResult move_host(CommandContext& ctx);

}  // namespace tarvix::commands
