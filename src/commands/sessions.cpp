/*
 * Opens, drives and closes SSH sessions that the shared table keeps by id. Connecting loads the
 * stored host, prepares a session and puts off its start until the answer is out. Input, resizing
 * and command execution go into channels of the session's handle and are answered later by a
 * callback. Disconnecting takes the handle out of the table, so later commands no longer find that
 * id. Host-key answers bypass the table and go by request id.
 */
#include "commands/sessions.h"

#include <cstdint>
#include <string>
#include <vector>

#include "commands/session_frame.h"
#include "json/write.h"
#include "library/hosts.h"
#include "records/host.h"
#include "ssh/host_keys.h"
#include "ssh/session.h"
#include "ssh/session_connect.h"
#include "ssh/status_output_events.h"

namespace tarvix::commands {

namespace {

// The state goes in three times because AppState implements three interfaces for the session
// engine: session registry, host-key store and biometric gate.
ssh::SessionServices session_services(CommandContext& ctx) {
  return ssh::SessionServices{ctx.state,
                              ctx.state,
                              ctx.state,
                              ctx.services.events,
                              ctx.services.workers,
                              ctx.services.settings.ssh};
}

// The stored host, or "Host not found: {reason}".
Result<records::Host> stored_host(AppState& state, const std::string& host_id) {
  // A missing database returns its own message here, without the "Host not found" prefix.
  TRY_ASSIGN(PoolHandle pool, get_db_pool(state));
  auto found = library::find_host(*pool, host_id);
  if (!found) return fail("Host not found: " + found.error());
  return std::move(found).value();
}

}  // namespace

CommandResult connect_ssh(CommandContext& ctx) {
  TRY_ASSIGN(auto host_id, ctx.args.get<std::string>("hostId"));
  TRY_ASSIGN(const records::Host host, stored_host(ctx.state, host_id));
  TRY_ASSIGN(ssh::NewSession session,
             ssh::connect_host(session_services(ctx), ctx.services.secrets, host));
  // The session reports "connecting" and starts once its id has been answered, so the page
  // knows the session before its first event.
  ctx.after_answer = [start = std::move(session.start)]() mutable {
    ssh::start_session(std::move(start));
  };
  return JsonText{std::move(session.info)};
}

CommandResult disconnect_ssh(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  // Moved out under the lock and used after it, so the hang-up and the status event run without
  // holding up other users of the table.
  std::optional<ssh::SessionHandle> handle;
  {
    auto sessions = ctx.state.sessions.lock();
    auto it = sessions->find(session_id);
    if (it != sessions->end()) {
      handle = std::move(it->second);
      sessions->erase(it);
    }
  }
  // An id that is unknown or already removed also answers null, so a second disconnect is no error
  // and emits no second event.
  if (!handle) return json_null();
  // Raised before the hang-up and the drop below, so code woken by either already finds it true.
  handle->closed->exchange(true);
  // A session still setting up loses its connection now; a running one is woken by the
  // dropped sending ends and ends its shell and connection.
  handle->hangup->hang_up();
  handle.reset();
  ssh::emit_status(ctx.services.events, session_id, ssh::SessionStatus::Disconnected);
  return json_null();
}

// Input for an unknown session is discarded and still answers null. Otherwise the answer waits
// until the bytes are in the channel, so a full channel delays it.
CommandResult send_terminal_input(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto data, ctx.args.get<std::vector<std::uint8_t>>("data"));
  notify_session(ctx.state, session_id, &ssh::SessionHandle::input_tx, std::move(data),
                 answer_null_when_sent(ctx));
  // The responder now belongs to the callback, which may even have run already; this value says
  // that no direct answer follows.
  return answered_later();
}

// Sizes travel in a channel of their own, so no shared queue fixes their order against input sent
// at the same time.
CommandResult resize_terminal(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto cols, ctx.args.get<std::uint16_t>("cols"));
  TRY_ASSIGN(auto rows, ctx.args.get<std::uint16_t>("rows"));
  notify_session(ctx.state, session_id, &ssh::SessionHandle::resize_tx,
                 ssh::TerminalSize{cols, rows}, answer_null_when_sent(ctx));
  return answered_later();
}

CommandResult exec_ssh_command(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto command, ctx.args.get<std::string>("command"));
  // The request maker can capture `command` by reference because request_session calls it before
  // returning, or not at all for an unknown session.
  request_session<Result<std::string>>(
      ctx.state, session_id, &ssh::SessionHandle::exec_tx,
      [&](OneshotSender<Result<std::string>> reply) {
        return ssh::ExecRequest{std::move(command), std::move(reply)};
      },
      Callback<Result<std::string>>(
          [answer = answer_later(ctx)](Result<std::string> output) mutable {
            // An unknown session, a closed channel and a failed command all arrive here as an
            // error.
            if (!output) return answer(std::move(output).take_error());
            answer(JsonText{json::quote(*output)});
          }));
  return answered_later();
}

// The request id names a waiting question, not a session. The answer is null whatever becomes of
// the question.
CommandResult respond_host_key_verification(CommandContext& ctx) {
  TRY_ASSIGN(auto request_id, ctx.args.get<std::string>("requestId"));
  TRY_ASSIGN(auto trust, ctx.args.get<bool>("trust"));
  ssh::answer_host_key_question(ctx.state, request_id, trust);
  return json_null();
}

}  // namespace tarvix::commands
