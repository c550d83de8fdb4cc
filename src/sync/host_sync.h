// Host sync: the user and host names of hosts sealed under the sync key, and opened again.
#pragma once

#include "commands/command.h"

namespace tarvix::sync {

CommandResult prepare_hosts_for_sync(CommandContext& ctx);
CommandResult decrypt_synced_hosts(CommandContext& ctx);

}  // namespace tarvix::sync
