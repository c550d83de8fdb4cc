#include "ssh/session_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "runtime/utf8.h"
#include "ssh/auth.h"
#include "ssh/channel_stream.h"
#include "ssh/connect.h"
#include "ssh/error_kinds.h"
#include "ssh/host_key_watch.h"
#include "ssh/host_keys.h"
#include "ssh/output_credit.h"
#include "ssh/service_loop.h"
#include "ssh/sftp_subsystem.h"
#include "ssh/status_output_events.h"

namespace tarvix::ssh {

namespace {

constexpr const char* kUnknownServerKey = "Failed to connect: Unknown server key";

enum class KeyCheck { Accepted, SessionClosed };

// The host-key check of the attempt, within the attempt's deadline. A question still open at
// the deadline stays open (a later answer still stores or refuses the key) while the attempt
// times out. A closed session asks nothing; the question it asked is withdrawn.
Result<KeyCheck> check_host_key(ssh_session session, const ClientHandler& handler,
                                const std::atomic<bool>& closed, Deadline deadline) {
  if (closed.load()) return KeyCheck::SessionClosed;
  auto key = server_host_key(session);
  if (!key) return with_prefix("Failed to connect: ", std::move(key).take_error());
  HostKeyCheck check = verify_host_key(handler, std::move(*key));
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    auto verdict = check.verdict.recv_until(std::min(deadline, now + kClosedCheckInterval));
    if (verdict) {
      if (verdict->ok() && verdict->value() == HostKeyVerdict::Trusted) return KeyCheck::Accepted;
      return fail(ErrorKind::HostKeyNotTrusted, kUnknownServerKey);
    }
    if (closed.load()) return KeyCheck::SessionClosed;
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(ErrorKind::TimedOut, kConnectTimeout);
    }
  }
}

Result<std::unique_ptr<ChannelStream>> open_shell(ssh_session session) {
  ChannelPtr channel(ssh_channel_new(session));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
    return libssh_error(session);
  }
  // From here on every message of the shell is kept, the first prompt included.
  auto shell =
      std::make_unique<ChannelStream>(std::move(channel), /*with_stderr=*/false, kShellQueueLimit);
  const std::string term = terminal_type();
  if (ssh_channel_request_pty_size(shell->channel(), term.c_str(), 80, 24) != SSH_OK ||
      ssh_channel_request_shell(shell->channel()) != SSH_OK) {
    return libssh_error(session);
  }
  return shell;
}

std::unique_ptr<sftp::SftpSession> open_sftp(ssh_session session, const std::string& session_id,
                                             std::chrono::milliseconds reply_timeout,
                                             std::function<bool()> interrupted) {
  auto sftp = start_sftp(session, reply_timeout, std::move(interrupted));
  if (!sftp) {
    std::cerr << "[SSH] SFTP session init failed for " << session_id << ": " << sftp.error()
              << "\n";
    return nullptr;
  }
  std::cout << "[SSH] SFTP session opened for " << session_id << "\n";
  return std::move(*sftp);
}

// One attempt up to its end; what run_session answers unless the session was closed.
Result<RunEnd> run_attempt(SessionStart& start) {
  SessionServices& services = start.services;
  TRY_ASSIGN(SocketAddress address, resolve_address(start.connect_host, start.port));
  std::cout << "[SSH] Connecting to " << address.text << "...\n";
  const Deadline deadline = std::chrono::steady_clock::now() + services.timings.connect_timeout;

  // Until the session is served, closing it shuts this socket down.
  TRY_ASSIGN(HeldSocket socket, tcp_connect(address, deadline, *start.hangup));
  TRY_ASSIGN(SessionPtr session,
             new_client_session(std::move(socket.fd), start.connect_host, start.port,
                                start.credentials.username, services.timings));
  TRY_STATUS(handshake(session.get(), deadline));
  // The key that the check below decides on; a later key exchange must present it again.
  HostKeyWatch host_key(session.get());
  const ClientHandler handler{services.host_keys, services.events,
                              services.workers,   start.session_id,
                              start.host_key_id,  services.timings.host_key_answer_timeout,
                              start.closed};
  TRY_ASSIGN(KeyCheck checked, check_host_key(session.get(), handler, *start.closed, deadline));
  if (checked == KeyCheck::SessionClosed) {
    return RunEnd::ClosedByUser;
  }
  emit_waiting(services.events, start.session_id, login_wait_text(start.credentials));
  TRY_STATUS(authenticate(session.get(), start.credentials));

  TRY_ASSIGN(std::unique_ptr<ChannelStream> shell, open_shell(session.get()));
  // A transfer or listing in progress stops when the user leaves or the server's key changes.
  std::unique_ptr<sftp::SftpSession> sftp =
      open_sftp(session.get(), start.session_id, services.timings.sftp_reply_timeout,
                [&] { return start.closed->load() || host_key.changed(); });

  // From here on the service loop ends the connection itself, with a goodbye.
  socket.hold.end();
  emit_status(services.events, start.session_id, SessionStatus::Connected);
  Result<RunEnd> end =
      serve_session(ServiceContext{session.get(), *shell, sftp.get(), start, host_key});
  sftp.reset();
  shell.reset();
  if (!end) return std::move(end).take_error();
  // libssh frees a session's channels when it disconnects: only now is that safe.
  if (*end == RunEnd::RemoteClosed) ssh_disconnect(session.get());
  return *end;
}

}  // namespace

std::string terminal_type() {
  const char* term = std::getenv("TERM");
  if (!term || utf8_error(term)) return "xterm-256color";
  return term;
}

Result<RunEnd> run_session(SessionStart& start) {
  Result<RunEnd> end = run_attempt(start);
  // A step that the user's close cut short fails; that is no error of the session.
  if (!end && start.closed->load()) return RunEnd::ClosedByUser;
  return end;
}

}  // namespace tarvix::ssh
