// A session's own half: what connect_ssh hands to the session task, and starting it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipc/event_sink.h"
#include "runtime/channel.h"
#include "runtime/wakeup.h"
#include "runtime/worker_pool.h"
#include "ssh/host_keys.h"
#include "ssh/session_credentials.h"
#include "ssh/session_handle.h"
#include "ssh/timings.h"
#include "ssh/tunnel.h"

namespace tarvix::ssh {

// The check that a host asking for it was preceded by a recent biometric verification.
class BiometricGate {
 public:
  virtual ~BiometricGate() = default;
  // Takes the time of the last verification (it counts once) and tells whether it lies
  // within `max_age`.
  virtual bool take_recent_check(std::chrono::milliseconds max_age) = 0;
};

// What the session engine is given: the session table, the host-key store, the biometric
// gate, where events go, the task pool and the time limits.
struct SessionServices {
  SessionRegistry& sessions;
  HostKeyStore& host_keys;
  BiometricGate& biometrics;
  EventSink& events;
  WorkerPool& workers;
  Timings timings;
};

// Everything the session task owns for its whole life.
struct SessionStart {
  explicit SessionStart(SessionServices s) : services(s) {}

  SessionServices services;
  std::string session_id;
  SshCredentials credentials;
  std::string connect_host;  // the stored host name, or "127.0.0.1" through a tunnel
  std::uint16_t port = 0;    // the stored port, or the tunnel's local port
  std::string host_key_id;   // "<stored host name>:<stored port>"
  Receiver<std::vector<std::uint8_t>> input_rx;
  Receiver<TerminalSize> resize_rx;
  Receiver<sftp::SftpRequest> sftp_rx;
  Receiver<ExecRequest> exec_rx;
  std::shared_ptr<std::atomic<bool>> closed;
  // Shuts the socket of an attempt that is setting up when the session is closed.
  std::shared_ptr<Hangup> hangup;
  // Poked on every message into the four channels and when the handle is dropped.
  std::shared_ptr<Wakeup> wakeup;
  TunnelGuard tunnel;
};

// Creates the session's four channels (input 256, resize 32, SFTP 64, exec 32) and its
// closed flag and hang-up: the receiving ends go into `start`, the sending ends into the handle.
SessionHandle open_session_channels(SessionStart& start);

// Opens the session's channels and registers its handle in `sessions` under its id, so
// that commands can reach it; the session is not started yet.
void file_session(SessionStart& start);

// Reports "connecting" for a filed session and starts its supervisor on a thread of its own;
// never waits. A thread that cannot be started ends the session: "disconnected" with the
// reason.
void start_session(SessionStart start);

// file_session, then start_session.
void launch_session(SessionStart start);

}  // namespace tarvix::ssh
