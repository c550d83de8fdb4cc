// Group commands and the library tree.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult get_groups_tree(CommandContext& ctx);
CommandResult create_group(CommandContext& ctx);
CommandResult update_group(CommandContext& ctx);
CommandResult delete_group(CommandContext& ctx);
CommandResult move_group(CommandContext& ctx);

}  // namespace tarvix::commands
