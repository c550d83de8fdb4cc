// The program's own commands, by exact name.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "commands/command.h"

namespace tarvix {

// The argument keys a command reads, in the page's camelCase; unused places stay empty.
using CommandArgKeys = std::array<std::string_view, 4>;

struct CommandEntry {
  std::string_view name;
  CommandFn body;
  // The answer's JSON type as the page's types spell it: "null", "string", "boolean",
  // "string | null", a record's name ("Host"), or a list of one ("Host[]").
  std::string_view answer = "null";
  CommandArgKeys arg_keys{};
  // A command that acts on a running session: it is handed to the session when it is
  // dispatched, so the session's messages keep the order in which the page sent them.
  bool session_command = false;
};

// Every command that invoke_handler knows, in a fixed order.
std::span<const CommandEntry> command_table();

// The command of exactly that name (byte for byte), or null.
const CommandEntry* find_command(std::string_view name);

// The body's answer, or "Command {} failed: {}" (the command, the exception's text) when
// the body throws: the call is answered and the program goes on. A body that read an
// argument key its entry does not declare is answered with undeclared_argument_text.
CommandResult answer_command(const CommandEntry& entry, CommandContext& ctx);

}  // namespace tarvix
