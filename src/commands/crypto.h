// The sync key and host field encryption for sync.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult get_sync_key(CommandContext& ctx);
CommandResult set_sync_key(CommandContext& ctx);
CommandResult generate_sync_key(CommandContext& ctx);
CommandResult prepare_hosts_for_sync(CommandContext& ctx);
CommandResult decrypt_synced_hosts(CommandContext& ctx);

}  // namespace tarvix::commands
