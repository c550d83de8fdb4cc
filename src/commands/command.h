// What a command body receives, and the table entry that names it.
#pragma once

#include <string>
#include <string_view>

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

// The answer of a command whose body is not built yet.
inline CommandResult not_implemented(std::string_view command) {
  return fail("not implemented: " + std::string(command));
}

}  // namespace tarvix
