// What a command body receives, and the table entry that names it.
#pragma once

#include "commands/services.h"
#include "commands/state.h"
#include "ipc/call.h"
#include "ipc/command_args.h"
#include "runtime/task.h"

namespace tarvix {

struct CommandContext {
  AppState& state;
  Services& services;
  const CommandArgs& args;
  // A session command's turn for `sessions`, taken when it was dispatched (empty otherwise):
  // its lock is taken at this turn, so the session's messages keep the page's order.
  SessionsPlace sessions_turn = {};
  // Work that follows the answer: run once the call has been answered.
  Task after_answer = {};
};

using CommandFn = CommandResult (*)(CommandContext&);

}  // namespace tarvix
