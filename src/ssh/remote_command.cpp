#include "ssh/remote_command.h"

#include <algorithm>
#include <chrono>

#include "runtime/channel.h"
#include "runtime/utf8.h"
#include "ssh/channel_stream.h"
#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

namespace {

// How long a command whose output has ended may take to exit before its channel is released.
constexpr auto kExitWait = std::chrono::seconds(2);

// Runs a libssh call that waits for the server's answer without blocking the session: it is
// tried in non-blocking mode and tried again after each `wait` until it is answered. Its
// result; SSH_AGAIN when the session was stopped first.
template <class Call>
int once_answered(ssh_session session, const std::function<bool()>& stopped, Call call,
                  const std::function<void()>& wait) {
  for (;;) {
    ssh_set_blocking(session, 0);
    const int rc = call();
    ssh_set_blocking(session, 1);
    if (rc != SSH_AGAIN || stopped()) return rc;
    wait();
  }
}

}  // namespace

Result<std::string> run_remote_command(ssh_session session, ssh_event event,
                                       const std::string& command,
                                       const std::function<bool()>& stopped,
                                       const std::function<bool()>& serve_session) {
  // The session's other work first; a wait only after a turn that found none, so that a
  // wake-up taken by a nested libssh call cannot leave work waiting for the next packet.
  const std::function<void()> wait = [&] {
    if (!serve_session()) ssh_event_dopoll(event, -1);
  };
  const auto wait_until = [&](std::chrono::steady_clock::time_point deadline) {
    if (serve_session()) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ssh_event_dopoll(event, static_cast<int>(std::max<long long>(left.count(), 0)));
  };
  ChannelPtr channel(ssh_channel_new(session));
  if (!channel) return fail("Failed to open channel: " + error_text(session));
  int rc = once_answered(
      session, stopped, [&] { return ssh_channel_open_session(channel.get()); }, wait);
  if (rc == SSH_AGAIN) return fail(kChannelClosed);
  if (rc != SSH_OK) return fail("Failed to open channel: " + error_text(session));
  ChannelStream output(std::move(channel), /*with_stderr=*/true);
  rc = once_answered(
      session, stopped, [&] { return ssh_channel_request_exec(output.channel(), command.c_str()); },
      wait);
  if (rc == SSH_AGAIN) return fail(kChannelClosed);
  if (rc != SSH_OK) return fail("Failed to exec: " + error_text(session));
  std::string gathered;
  for (;;) {
    while (output.has_data()) {
      auto piece = output.take();
      if (piece.size() > kMaxCommandOutput - gathered.size()) return fail(kCommandOutputTooLarge);
      gathered.append(piece.begin(), piece.end());
    }
    if (output.eof() || output.closed() || !ssh_is_connected(session)) break;
    if (stopped()) {
      // The session is ending: the command must not hold it open. The channel is
      // closed when `output` goes.
      ssh_channel_request_send_signal(output.channel(), "TERM");
      return fail(kChannelClosed);
    }
    wait();
  }
  // The server closes the channel once the command has exited. The next command's channel
  // waits for that: a server may close every channel that has no command yet when it learns
  // of an exit (Dropbear 2022.83 does, then runs the command sent on such a channel all the
  // same and fails an assertion when it prints, which ends the connection).
  const auto exit_deadline = std::chrono::steady_clock::now() + kExitWait;
  while (!output.closed() && ssh_is_connected(session) && !stopped() &&
         std::chrono::steady_clock::now() < exit_deadline) {
    wait_until(exit_deadline);
  }
  if (auto problem = utf8_error(gathered)) return fail("Invalid UTF-8: " + *problem);
  return gathered;
}

}  // namespace tarvix::ssh
