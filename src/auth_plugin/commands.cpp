/*
 * Answers the page's three sign-in commands: loading the shared client, reading its authorization
 * header and replacing it. clerk_invoke_handler matches the command name, reads the argument if
 * there is one, and hands the work to a worker task that answers through the call's responder. The
 * command bodies share one client, reached through read_clerk_state, and initialize guards its
 * loading with the lock in ClerkInitLockInner.
 */
#include "auth_plugin/commands.h"

#include "auth_plugin/auth_event.h"
#include "auth_plugin/clerk_plugin.h"
#include "ipc/command_args.h"
#include "json/write.h"

namespace tarvix::auth {

namespace {

constexpr std::array kInitializeFields{
    records::field<&ClerkInitializeResult::environment>("environment"),
    records::field<&ClerkInitializeResult::client>("client"),
    records::field<&ClerkInitializeResult::publishable_key>("publishableKey"),
};

constexpr ClerkCommand kInitialize{"initialize", "ClerkInitializeResult", {}};
constexpr ClerkCommand kGetHeader{"get_client_authorization_header", "string | null", {}};
constexpr ClerkCommand kSetHeader{"set_client_authorization_header", "null", "header"};
constexpr std::array kCommands{kInitialize, kGetHeader, kSetHeader};

// The responder is moved out of the call, so the caller must not answer through it afterwards. The
// application handle is captured by reference and has to outlive the task.
void spawn_answer(shell::AppHandle& app, Call& call,
                  std::function<CommandResult(shell::AppHandle&)> body) {
  app.workers().spawn([&app, responder = std::move(call.responder),
                       body = std::move(body)]() mutable { responder.respond(body(app)); });
}

}  // namespace

std::span<const records::FieldSpec<ClerkInitializeResult>> clerk_initialize_result_fields() {
  return kInitializeFields;
}

std::span<const ClerkCommand> clerk_commands() {
  return kCommands;
}

CommandResult initialize(shell::AppHandle& app) {
  auto init = app.state<ClerkInitLockInner>();
  {
    // The lock covers both the check and the load: an overlapping call waits here, then finds the
    // client loaded and skips the block, so the listeners are registered once.
    std::lock_guard held(init->lock);
    ClerkState state = read_clerk_state(app);
    if (!state.client->loaded()) {
      // A failed load returns before either listener is added, so a retry does not register them
      // twice.
      TRY_STATUS(state.client->load());
      state.client->add_listener(auth_state_listener(app, state.client->logger()));
      app.listen(std::string(kAuthEvent),
                 [&app](const std::string& payload) { on_auth_event(app, payload); });
    }
  }
  ClerkInitializeResult result;
  TRY_ASSIGN(result.client, read_clerk_state(app).client->client());
  TRY_ASSIGN(result.environment, read_clerk_state(app).client->environment());
  result.publishable_key = read_clerk_state(app).publishable_key;

  std::string out;
  json::Writer w(out);
  records::write_record(w, result, kInitializeFields);
  return JsonText{std::move(out)};
}

CommandResult get_client_authorization_header(shell::AppHandle& app) {
  auto header = read_clerk_state(app).client->authorization_header();
  std::string out;
  json::Writer(out).optional_string(header);
  return JsonText{std::move(out)};
}

CommandResult set_client_authorization_header(shell::AppHandle& app,
                                              std::optional<std::string> header) {
  read_clerk_state(app).client->set_authorization_header(std::move(header));
  return json_null();
}

bool clerk_invoke_handler(shell::AppHandle& app, Call& call) {
  if (call.command == kInitialize.name) {
    spawn_answer(app, call, initialize);
    return true;
  }
  if (call.command == kGetHeader.name) {
    spawn_answer(app, call, get_client_authorization_header);
    return true;
  }
  if (call.command == kSetHeader.name) {
    // The arguments are moved out only after the name has matched, so a call this handler declines
    // is left intact.
    CommandArgs args(std::string(kSetHeader.name), std::move(call.args));
    auto header = args.get<std::optional<std::string>>(kSetHeader.arg_key);
    if (!header) {
      // A bad argument is answered at once, and true is still returned because the call has been
      // used up.
      call.responder.respond(std::move(header).take_error());
      return true;
    }
    spawn_answer(app, call, [value = std::move(header).value()](shell::AppHandle& a) {
      return set_client_authorization_header(a, value);
    });
    return true;
  }
  return false;
}

}  // namespace tarvix::auth
