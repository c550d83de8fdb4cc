// The server host-key check: the known_hosts table of the current user's database, and
// the question put to the user for a key that is new or changed.
#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <optional>
#include <string>

#include "event_sink.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"
#include "runtime/worker_pool.h"
#include "state.h"

namespace tarvix::ssh {

// The presented key as it is shown to the user and stored.
struct HostKeyFacts {
  std::string algorithm;    // e.g. "ssh-ed25519", "rsa-sha2-256"
  std::string fingerprint;  // SHA-256 of the key blob, base64 without padding
  std::string public_key;   // the key blob, base64 with padding
};

// The facts of the key the server presented in the key exchange of `session`.
Result<HostKeyFacts> server_host_key(ssh_session session);

// What the check needs of its session: where to look and whom to ask.
struct ClientHandler {
  AppState& state;
  EventSink& events;
  WorkerPool& workers;
  std::string session_id;
  std::string host;  // the server's identity, "<stored host name>:<stored port>"
  std::chrono::milliseconds answer_timeout;
};

// Decides whether to accept `key`; the outcome (true: accept) arrives on the receiver.
// A known key is accepted at once; a new or changed key is put to the user with
// "ssh-host-key-verify", and the question stays open (and a trusted key is stored) even
// when the caller stops waiting.
OneshotReceiver<bool> verify_host_key(const ClientHandler& handler, HostKeyFacts key);

// The answer of the user to a pending question; unknown request ids are ignored.
void answer_host_key_question(AppState& state, const std::string& request_id, bool trust);

// {"request_id":…,"session_id":…,"host":…,"algorithm":…,"fingerprint":…,"status":…,
//  "expected_fingerprint":…}
std::string host_key_verify_event_json(const std::string& request_id, const std::string& session_id,
                                       const std::string& host, const HostKeyFacts& key,
                                       bool mismatch,
                                       const std::optional<std::string>& expected_fingerprint);

}  // namespace tarvix::ssh
