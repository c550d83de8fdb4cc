// The common path of every command that acts on a running session, taken on the thread that
// dispatches the call and never waiting: look the session up in `sessions`, hand the message
// to one of its channels (which keeps it while the channel is full) and let the session
// answer. Messages enter a channel in the order their commands were dispatched, and a full
// channel stalls only its own session.
#pragma once

#include <string>
#include <utility>

#include "commands/command.h"
#include "commands/state.h"
#include "runtime/channel.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"
#include "runtime/task.h"
#include "ssh/session_handle.h"

namespace tarvix::commands {

inline constexpr const char* kSessionNotFound = "Session not found";

// Which channel of the handle a message goes into, e.g. &ssh::SessionHandle::input_tx.
template <class T>
using SessionChannel = Sender<T> ssh::SessionHandle::*;

// Sends `message` to the session, for commands without an answer: `sent` is called once the
// message is in the channel, or with "channel closed" when the session's task has ended. An
// unknown session is no error (the message is discarded). `sent` may be called before this
// returns, with `sessions` held.
template <class T>
void notify_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                    T message, SendDone sent) {
  auto sessions = state.sessions.lock();
  auto it = sessions->find(session_id);
  if (it == sessions->end()) return sent(Status{});
  (it->second.*channel).send_async(std::move(message), std::move(sent));
}

// Sends the request made by `make_request(reply_sender)` to the session; `answer` is called
// with the session's reply of type V (a Result), "Session not found" for an unknown session,
// or "channel closed" when the session's task has ended or dropped the request unanswered.
template <class V, class T, class MakeRequest>
void request_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                     MakeRequest make_request, Callback<V> answer) {
  auto reply = oneshot_to<V>([answer = std::move(answer)](Result<V> got) mutable {
    if (!got) return answer(V(std::move(got).take_error()));
    answer(std::move(got).value());
  });
  {
    auto sessions = state.sessions.lock();
    auto it = sessions->find(session_id);
    if (it != sessions->end()) {
      // A request that cannot go in is dropped, and its reply with it answers "channel closed".
      (it->second.*channel).send_async(make_request(std::move(reply)), [](Status) {});
      return;
    }
  }
  reply.send(V(fail(kSessionNotFound)));
}

// The call's answer, given by whoever calls the result: the body hands the responder on.
inline Callback<CommandResult> answer_later(CommandContext& ctx) {
  return [responder = std::move(ctx.responder)](CommandResult result) mutable {
    responder.respond(std::move(result));
  };
}

// A command without an answer: null once the message is in, or why it is not.
inline SendDone answer_null_when_sent(CommandContext& ctx) {
  return [answer = answer_later(ctx)](Status sent) mutable {
    if (!sent) return answer(std::move(sent).take_error());
    answer(json_null());
  };
}

}  // namespace tarvix::commands
