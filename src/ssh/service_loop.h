// The last stage of a session run: one loop over the session's four request channels and
// the shell's output, one item per turn, until the user closes the session or the remote
// shell ends.
#pragma once

#include <libssh/libssh.h>

#include "runtime/result.h"
#include "sftp/request_execution.h"
#include "ssh/channel_stream.h"
#include "ssh/host_key_watch.h"
#include "ssh/session.h"
#include "ssh/session_run.h"

namespace tarvix::ssh {

struct ServiceContext {
  ssh_session session;
  ChannelStream& shell;
  sftp::SftpSession* sftp;  // null when the SFTP start failed
  SessionStart& start;
  HostKeyWatch& host_key;
};

// Serves the session; after RunEnd::RemoteClosed the caller sends the disconnect message,
// once the channels are released. Wakes at once when a request arrives or the handle is dropped, so
// a disconnect by the user ends the run without waiting for the shell's next output or for
// the end of a remote command or SFTP request in progress. Ends with
// kHostKeyChangedInSession when the server presents another key in a later key exchange.
Result<RunEnd> serve_session(ServiceContext context);

}  // namespace tarvix::ssh
