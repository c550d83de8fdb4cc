// The sync key commands: read, set and generate the current user's key.
#pragma once

#include "commands/command.h"

namespace tarvix::sync {

CommandResult get_sync_key(CommandContext& ctx);
CommandResult set_sync_key(CommandContext& ctx);
CommandResult generate_sync_key(CommandContext& ctx);

}  // namespace tarvix::sync
