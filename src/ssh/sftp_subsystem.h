// Starting the SFTP subsystem on a new channel of a connected, authenticated session.
#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <functional>
#include <memory>

#include "runtime/result.h"
#include "sftp/client.h"
#include "sftp/sftp_session.h"

namespace tarvix::ssh {

// Opens the channel and its "sftp" subsystem and starts the client on it; each request of
// the session, its start included, waits at most `reply_timeout` for its reply. Once
// `interrupted` answers true the request in progress, and every later one, ends at once as
// if the link had ended (within about sftp::kInterruptCheck). The session stays usable in
// whatever blocking mode its owner keeps it: the SFTP work switches it to blocking while it
// runs. The SFTP session must go before `session`.
Result<std::unique_ptr<sftp::SftpSession>> start_sftp(
    ssh_session session, std::chrono::milliseconds reply_timeout = std::chrono::seconds(10),
    std::function<bool()> interrupted = {});

// start_sftp with the client's time limit and packet limit given.
Result<std::unique_ptr<sftp::SftpSession>> start_sftp(ssh_session session,
                                                      sftp::SftpClientOptions options,
                                                      std::function<bool()> interrupted = {});

}  // namespace tarvix::ssh
