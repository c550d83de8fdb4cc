// The server host-key check: the known_hosts table of the current user's database, and
// the question put to the user for a key that is new or changed.
#pragma once

#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ipc/event_sink.h"
#include "library/known_hosts.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"
#include "runtime/worker_pool.h"

namespace tarvix::ssh {

// The presented key as it is shown to the user and stored.
struct HostKeyFacts {
  std::string algorithm;    // e.g. "ssh-ed25519", "rsa-sha2-256"
  std::string fingerprint;  // SHA-256 of the key blob, base64 without padding
  std::string public_key;   // the key blob, base64 with padding
};

// The facts of the key the server presented in the key exchange of `session`.
Result<HostKeyFacts> server_host_key(ssh_session session);

// Where trusted keys are kept and where the questions put to the user wait for answers.
class HostKeyStore {
 public:
  virtual ~HostKeyStore() = default;
  // The database whose known_hosts table holds the trusted keys, or why there is none.
  virtual Result<std::shared_ptr<db::Pool>> known_hosts_database() = 0;
  // Keeps the sender of a question's answer under its request id.
  virtual void hold_question(const std::string& request_id, OneshotSender<bool> answer) = 0;
  // Takes the sender of a question out, or nothing when no question has that id.
  virtual std::optional<OneshotSender<bool>> take_question(const std::string& request_id) = 0;
};

// What the check needs of its session: where to look and whom to ask.
struct ClientHandler {
  HostKeyStore& store;
  EventSink& events;
  WorkerPool& workers;
  std::string session_id;
  std::string host;  // the server's identity, "<stored host name>:<stored port>"
  std::chrono::milliseconds answer_timeout;
  // Set when the person closes the session; its open question is then withdrawn.
  std::shared_ptr<const std::atomic<bool>> closed;
};

// How often a wait for the user's answer looks whether the session was closed.
inline constexpr std::chrono::milliseconds kClosedCheckInterval{200};

// How a host-key check ended.
enum class HostKeyVerdict { Trusted, Refused };

struct HostKeyCheck {
  // The verdict, once there is one.
  OneshotReceiver<HostKeyVerdict> verdict;
};

// Decides whether to accept `key`. A known key is trusted at once; a new or changed key is
// put to the user with "ssh-host-key-verify" and waits, on a task of its own, up to the
// answer limit for the answer, also after the attempt that asked has stopped waiting: a key
// the user trusts is stored; no answer in time refuses it. Only the close of the session
// withdraws the question: the key is refused and the page told with "ssh-host-key-withdrawn".
HostKeyCheck verify_host_key(const ClientHandler& handler, HostKeyFacts key);

// The answer of the user to a pending question; unknown request ids are ignored.
void answer_host_key_question(HostKeyStore& store, const std::string& request_id, bool trust);

// {"request_id":…,"session_id":…,"host":…,"algorithm":…,"fingerprint":…,"status":…,
//  "expected_fingerprint":…}
std::string host_key_verify_event_json(const std::string& request_id, const std::string& session_id,
                                       const std::string& host, const HostKeyFacts& key,
                                       bool mismatch,
                                       const std::optional<std::string>& expected_fingerprint);

}  // namespace tarvix::ssh
