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
  // Answers the call with what the body returns; a body that answers later (from the
  // session that serves it) takes it away, and what it returns goes nowhere.
  Responder responder = {};
  // Work that follows the answer: run once the call has been answered.
  Task after_answer = {};
};

using CommandFn = CommandResult (*)(CommandContext&);

// What a body returns once it has taken the responder away: the completion answers.
inline CommandResult answered_later() {
  return json_null();
}

}  // namespace tarvix
