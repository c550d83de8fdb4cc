// Start-up, the setup hook and the command dispatcher.
#pragma once

#include <memory>
#include <string>

#include "commands/services.h"
#include "commands/state.h"
#include "core/registry.h"
#include "ipc/call.h"
#include "shell/app_handle.h"
#include "shell/builder.h"

namespace tarvix {

// The backend behind the window: creates AppState at set-up and runs each command call
// as a task of its own.
class Backend {
 public:
  explicit Backend(Services services) : services_(std::move(services)) {}

  // The setup hook: creates AppState and registers it as managed state.
  Status setup_app(shell::AppHandle& app);

  // Takes the call when its name is one of the program's commands; false, with the call
  // untouched, otherwise. Never waits: a session command is handed to its session here, so
  // the page's calls of one session reach it in the order they came, and the session
  // answers; any other command runs on a worker. A call no worker can take is answered
  // with the reason.
  bool invoke_handler(Call& call);

  AppState& state() { return *state_; }
  Services& services() { return services_; }

 private:
  // Reads the call's arguments, runs the body and answers (unless the body answers later).
  void run_command(const CommandEntry& entry, Call call);

  Services services_;
  std::shared_ptr<AppState> state_;
};

// The application as the program registers it: the plugins in their fixed order, the
// setup hook and the dispatcher of `backend`. The window layer supplies the dialog plugin.
shell::AppBuilder build_app(Backend& backend, std::unique_ptr<shell::Plugin> dialog_plugin);

// The program: builds the application, opens the main window and runs its event loop.
// `extra_trusted_certificate` (PEM) is trusted beside the system's certificates, for the
// hosts it names; the shipped program passes none.
int run(int argc, char** argv, std::string extra_trusted_certificate = {});

}  // namespace tarvix
