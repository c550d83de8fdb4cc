// Per-host stored passwords.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

// Handlers keyed by host id; the lookup answers true or false, never the secret.
CommandResult has_credential(CommandContext& ctx);
CommandResult store_credential(CommandContext& ctx);
CommandResult delete_credential(CommandContext& ctx);

}  // namespace tarvix::commands
