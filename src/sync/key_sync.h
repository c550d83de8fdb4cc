// Key sync: an SSH key sealed under the sync key for upload, and a synced key taken in.
#pragma once

#include "commands/command.h"

namespace tarvix::sync {

CommandResult prepare_key_for_sync(CommandContext& ctx);
CommandResult import_synced_key(CommandContext& ctx);

}  // namespace tarvix::sync
