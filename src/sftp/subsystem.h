// The SFTP side of a running session: starting the subsystem and carrying out requests.
// Everything here runs on the session's own thread, which owns the libssh session.
#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "runtime/result.h"
#include "runtime/worker_pool.h"
#include "sftp/request.h"

namespace tarvix::sftp {

inline constexpr const char* kSftpNotAvailable = "SFTP not available on this server";
inline constexpr const char* kSftpFolderNotEmpty = "The folder is not empty";

// A listing is handed over in pages of about this much JSON, its first page as the
// request's reply; the session reads ahead of its reader by at most kListingPagesAhead pages.
inline constexpr std::size_t kListingPageBytes = 1 << 20;
inline constexpr std::size_t kListingPagesAhead = 2;
// What an entry's JSON holds besides its name and path, about.
inline constexpr std::size_t kListingEntryOverhead = 96;

class SftpSession;

// Opens the SFTP subsystem on a new channel of a connected, authenticated session; each
// request of the session, its start included, waits at most `reply_timeout` for its reply.
// Once `interrupted` answers true the request in progress, and every later one, ends at
// once as if the link had ended (within about a tenth of a second).
Result<std::unique_ptr<SftpSession>> start_sftp(
    ssh_session session, std::chrono::milliseconds reply_timeout = std::chrono::seconds(10),
    std::function<bool()> interrupted = {});

// Carries out one request and answers its reply. `sftp` null: the session has no SFTP
// channel and the reply is "SFTP not available on this server". `blocking` runs the
// local file reads and writes of transfers.
void execute_sftp_request(SftpSession* sftp, SftpRequest request, WorkerPool& blocking);

// Ends the SFTP session (closes its channel). Safe on null.
void close_sftp(std::unique_ptr<SftpSession> sftp);

}  // namespace tarvix::sftp
