// Opening and closing the current user's database.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult initialize_user_session(CommandContext& ctx);
CommandResult clear_user_session(CommandContext& ctx);

}  // namespace tarvix::commands
