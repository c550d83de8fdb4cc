// Carrying out the SFTP requests of a running session, on the session's own thread.
#pragma once

#include <cstddef>

#include "runtime/worker_pool.h"
#include "sftp/request.h"
#include "sftp/sftp_session.h"

namespace tarvix::sftp {

inline constexpr const char* kSftpNotAvailable = "SFTP not available on this server";

// A listing is handed over in pages of about this much JSON, its first page as the
// request's reply; the session reads ahead of its reader by at most kListingPagesAhead pages.
inline constexpr std::size_t kListingPageBytes = 1 << 20;
inline constexpr std::size_t kListingPagesAhead = 2;
// What an entry's JSON holds besides its name and path, about.
inline constexpr std::size_t kListingEntryOverhead = 96;

// Carries out one request and answers its reply. `sftp` null: the session has no SFTP
// channel and the reply is "SFTP not available on this server". `blocking` runs the
// local file reads and writes of transfers.
void execute_sftp_request(SftpSession* sftp, SftpRequest request, WorkerPool& blocking);

}  // namespace tarvix::sftp
