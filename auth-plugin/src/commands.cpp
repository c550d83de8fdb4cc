/*
 * Answers three named calls by running the matching command on a worker and sending its result
 * through the call's own responder. The dispatcher compares names, takes over the responder and
 * the arguments, and reports whether the call was taken. The commands share the client reached
 * through the app's state: initialize loads it under a lock, and the header commands read or
 * replace the header that client holds.
 */
#include "auth-plugin/src/commands.h"

#include "auth-plugin/src/events.h"
#include "auth-plugin/src/lib.h"
#include "ipc/command_args.h"
#include "json/write.h"

namespace tarvix::auth {

namespace {

constexpr const char* kSetHeader = "set_client_authorization_header";

// Moves the responder into the task, so the caller can no longer answer `call` itself. `app` is
// captured by reference and has to outlive the task.
void spawn_answer(shell::AppHandle& app, Call& call,
                  std::function<CommandResult(shell::AppHandle&)> body) {
  app.workers().spawn([&app, responder = std::move(call.responder),
                       body = std::move(body)]() mutable { responder.respond(body(app)); });
}

}  // namespace

CommandResult initialize(shell::AppHandle& app) {
  auto init = app.state<ClerkInitLockInner>();
  {
    std::lock_guard held(init->lock);
    ClerkState state = read_clerk_state(app);
    if (!state.client->loaded()) {
      // A failed load returns before either listener is added, so it leaves none behind for a
      // later attempt to double.
      TRY_STATUS(state.client->load());
      state.client->add_listener(auth_state_listener(app, state.client->logger()));
      app.listen(kAuthEvent, [&app](const std::string& payload) { on_auth_event(app, payload); });
    }
  }
  TRY_ASSIGN(ApiObject client, read_clerk_state(app).client->client());
  TRY_ASSIGN(ApiObject environment, read_clerk_state(app).client->environment());
  const std::string key = read_clerk_state(app).publishable_key;

  // With this handler dump() puts a replacement character in place of invalid UTF-8, where the
  // default one would throw.
  constexpr auto replace = ApiObject::error_handler_t::replace;
  std::string out;
  json::Writer w(out);
  w.begin_object()
      .key("environment")
      .raw(environment.dump(-1, ' ', false, replace))
      .key("client")
      .raw(client.dump(-1, ' ', false, replace))
      .key("publishableKey")
      .string(key)
      .end_object();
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
  if (call.command == "initialize") {
    spawn_answer(app, call, initialize);
    return true;
  }
  if (call.command == "get_client_authorization_header") {
    spawn_answer(app, call, get_client_authorization_header);
    return true;
  }
  if (call.command == kSetHeader) {
    CommandArgs args(kSetHeader, std::move(call.args));
    auto header = args.get<std::optional<std::string>>("header");
    // A bad argument is answered here without a worker. The result is still true, because the call
    // has been taken and answered.
    if (!header) {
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
