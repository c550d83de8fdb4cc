// The program's own commands, by exact name.
#pragma once

#include <span>
#include <string_view>

#include "commands/command.h"

namespace tarvix {

struct CommandEntry {
  std::string_view name;
  CommandFn body;
};

// Every command that invoke_handler knows, in a fixed order.
std::span<const CommandEntry> command_table();

// The command of exactly that name (byte for byte), or null.
const CommandEntry* find_command(std::string_view name);

// The body's answer, or "Command {} failed: {}" (the command, the exception's text) when
// the body throws: the call is answered and the program goes on.
CommandResult answer_command(const CommandEntry& entry, CommandContext& ctx);

}  // namespace tarvix
