// Channels the server opens without being asked (x11, forwarded-tcpip,
// auth-agent@openssh.com): the client never asks for one, so each is refused at once.
#pragma once

#include <libssh/libssh.h>

namespace tarvix::ssh {

// From now on every channel the server opens on `session` is answered with an open failure
// as soon as it arrives, so the server does not wait for its time limit.
void refuse_unasked_channels(ssh_session session);

}  // namespace tarvix::ssh
