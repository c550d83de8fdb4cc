#include "ssh/unasked_channels.h"

// The message callback is declared beside the server API; clients use it too.
#include <libssh/server.h>

namespace tarvix::ssh {

namespace {

// 1: libssh answers with its default, SSH_MSG_CHANNEL_OPEN_FAILURE for a channel opening.
// Other messages are let go as before, unanswered.
int refuse_channel_open(ssh_session, ssh_message message, void*) {
  return ssh_message_type(message) == SSH_REQUEST_CHANNEL_OPEN ? 1 : 0;
}

}  // namespace

void refuse_unasked_channels(ssh_session session) {
  ssh_set_message_callback(session, &refuse_channel_open, nullptr);
}

}  // namespace tarvix::ssh
