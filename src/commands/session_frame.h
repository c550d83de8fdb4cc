// The common path of every command that acts on a running session: look the session up
// in `sessions`, put one message into one of its channels while holding the lock (waiting
// for room when the channel is full), and, for commands with an answer, wait for the
// one-shot reply after the lock is released.
#pragma once

#include <string>
#include <utility>

#include "commands/state.h"
#include "runtime/channel.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"
#include "ssh/session_handle.h"

namespace tarvix::commands {

inline constexpr const char* kSessionNotFound = "Session not found";

// Which channel of the handle a message goes into, e.g. &ssh::SessionHandle::input_tx.
template <class T>
using SessionChannel = Sender<T> ssh::SessionHandle::*;

// Sends `message` to the session, for commands without an answer. An unknown session is
// no error (the message is discarded); a session whose task has ended is "channel closed".
template <class T>
Status notify_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                      T message) {
  auto sessions = state.sessions.lock();
  auto it = sessions->find(session_id);
  if (it == sessions->end()) return {};
  return (it->second.*channel).send(std::move(message));
}

// Sends the request made by `make_request(reply_sender)` to the session and waits for its
// reply of type V (a Result). "Session not found" for an unknown session; "channel closed"
// when the session's task has ended or dropped the request without replying.
template <class V, class T, class MakeRequest>
V request_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                  MakeRequest make_request) {
  auto [reply_tx, reply_rx] = oneshot<V>();
  {
    auto sessions = state.sessions.lock();
    auto it = sessions->find(session_id);
    if (it == sessions->end()) return fail(kSessionNotFound);
    Status sent = (it->second.*channel).send(make_request(std::move(reply_tx)));
    if (!sent) return std::move(sent).take_error();
  }
  Result<V> reply = reply_rx.recv();
  if (!reply) return std::move(reply).take_error();
  return std::move(reply).value();
}

}  // namespace tarvix::commands
