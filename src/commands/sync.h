// Key sync and the export and upsert of local data.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult prepare_key_for_sync(CommandContext& ctx);
CommandResult import_synced_key(CommandContext& ctx);
CommandResult get_local_data(CommandContext& ctx);
CommandResult upsert_local_groups(CommandContext& ctx);
CommandResult upsert_local_hosts(CommandContext& ctx);

}  // namespace tarvix::commands
