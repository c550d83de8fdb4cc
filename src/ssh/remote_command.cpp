#include "ssh/remote_command.h"

#include "runtime/channel.h"
#include "runtime/utf8.h"
#include "ssh/channel_stream.h"
#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

Result<std::string> run_remote_command(ssh_session session, ssh_event event,
                                       const std::string& command, const std::atomic<bool>& closed,
                                       const std::function<void()>& between_polls) {
  ChannelPtr channel(ssh_channel_new(session));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
    return fail("Failed to open channel: " + error_text(session));
  }
  ChannelStream output(std::move(channel), /*with_stderr=*/true);
  if (ssh_channel_request_exec(output.channel(), command.c_str()) != SSH_OK) {
    return fail("Failed to exec: " + error_text(session));
  }
  std::string gathered;
  for (;;) {
    while (output.has_data()) {
      auto piece = output.take();
      if (piece.size() > kMaxCommandOutput - gathered.size()) return fail(kCommandOutputTooLarge);
      gathered.append(piece.begin(), piece.end());
    }
    if (output.eof() || output.closed() || !ssh_is_connected(session)) break;
    if (closed.load()) {
      // The user left the session: the command must not hold it open. The channel is
      // closed when `output` goes.
      ssh_channel_request_send_signal(output.channel(), "TERM");
      return fail(kChannelClosed);
    }
    if (ssh_event_dopoll(event, 1000) == SSH_ERROR && !ssh_is_connected(session)) break;
    between_polls();
  }
  if (auto problem = utf8_error(gathered)) return fail("Invalid UTF-8: " + *problem);
  return gathered;
}

}  // namespace tarvix::ssh
