// The common path of every command that acts on a running session: look the session up in
// `sessions` at the command's turn, take a place in one of its channels, release the lock,
// then put the message in (waiting for room when the channel is full) and, for commands with
// an answer, wait for the one-shot reply. Messages enter a channel in the order their
// commands took their turns, and a full channel stalls only its own session.
#pragma once

#include <optional>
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

// The session's place in `channel`, taken under the `sessions` lock at `turn` (the end of the
// line when empty); nothing for an unknown session.
template <class T>
std::optional<SendPlace<T>> channel_place(AppState& state, SessionsPlace turn,
                                          const std::string& session_id,
                                          SessionChannel<T> channel) {
  auto sessions = state.sessions.lock(std::move(turn));
  auto it = sessions->find(session_id);
  if (it == sessions->end()) return std::nullopt;
  return (it->second.*channel).place();
}

// Sends `message` to the session, for commands without an answer. An unknown session is
// no error (the message is discarded); a session whose task has ended is "channel closed".
template <class T>
Status notify_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                      T message, SessionsPlace turn = {}) {
  auto place = channel_place(state, std::move(turn), session_id, channel);
  if (!place) return {};
  return std::move(*place).send(std::move(message));
}

// Sends the request made by `make_request(reply_sender)` to the session and waits for its
// reply of type V (a Result). "Session not found" for an unknown session; "channel closed"
// when the session's task has ended or dropped the request without replying.
template <class V, class T, class MakeRequest>
V request_session(AppState& state, const std::string& session_id, SessionChannel<T> channel,
                  MakeRequest make_request, SessionsPlace turn = {}) {
  auto [reply_tx, reply_rx] = oneshot<V>();
  auto place = channel_place(state, std::move(turn), session_id, channel);
  if (!place) return fail(kSessionNotFound);
  Status sent = std::move(*place).send(make_request(std::move(reply_tx)));
  if (!sent) return std::move(sent).take_error();
  Result<V> reply = reply_rx.recv();
  if (!reply) return std::move(reply).take_error();
  return std::move(reply).value();
}

}  // namespace tarvix::commands
