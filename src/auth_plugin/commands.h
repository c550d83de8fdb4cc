// The plugin's commands: "initialize" and the two authorization-header commands.
#pragma once

#include <span>
#include <string>

#include "auth_plugin/client_store.h"
#include "ipc/call.h"
#include "records/record_fields.h"
#include "shell/app_handle.h"

namespace tarvix::auth {

// The answer of "initialize".
struct ClerkInitializeResult {
  ApiObject environment;
  ApiObject client;
  std::string publishable_key;
};

// Its fields in declaration order: JSON key and type of each.
std::span<const records::FieldSpec<ClerkInitializeResult>> clerk_initialize_result_fields();

// The plugin's commands with their argument keys and answers, as the page calls them.
struct ClerkCommand {
  std::string_view name;
  // The answer's JSON type as the page's types spell it.
  std::string_view answer;
  std::string_view arg_key;
};
std::span<const ClerkCommand> clerk_commands();

// Takes the call when it names one of the three commands and answers it from a task of
// its own; false for any other name.
bool clerk_invoke_handler(shell::AppHandle& app, Call& call);

// Loads the client once however many calls overlap; answers
// {"environment", "client", "publishableKey"} or the load's error text.
CommandResult initialize(shell::AppHandle& app);
// The shared authorization header, or null.
CommandResult get_client_authorization_header(shell::AppHandle& app);
// Replaces the header (none clears it); answers null.
CommandResult set_client_authorization_header(shell::AppHandle& app,
                                              std::optional<std::string> header);

}  // namespace tarvix::auth
