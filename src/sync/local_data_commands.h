// The export of the local library and the upsert of synced groups and hosts into it.
#pragma once

#include "commands/command.h"

namespace tarvix::sync {

CommandResult get_local_data(CommandContext& ctx);
CommandResult upsert_local_groups(CommandContext& ctx);
CommandResult upsert_local_hosts(CommandContext& ctx);

}  // namespace tarvix::sync
