// The plugin's commands: "initialize" and the two authorization-header commands.
#pragma once

#include "ipc/call.h"
#include "shell/app_handle.h"

namespace tarvix::auth {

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
