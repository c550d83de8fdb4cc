// SSH key records; their secrets live in the credential store.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult get_ssh_keys(CommandContext& ctx);
CommandResult create_ssh_key(CommandContext& ctx);
CommandResult update_ssh_key(CommandContext& ctx);
CommandResult delete_ssh_key(CommandContext& ctx);

}  // namespace tarvix::commands
