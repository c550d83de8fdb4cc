// What a command body receives, and the table entry that names it.
#pragma once

#include "commands/services.h"
#include "commands/state.h"
#include "ipc/call.h"
#include "ipc/command_args.h"

namespace tarvix {

struct CommandContext {
  AppState& state;
  Services& services;
  const CommandArgs& args;
};

using CommandFn = CommandResult (*)(CommandContext&);

}  // namespace tarvix
