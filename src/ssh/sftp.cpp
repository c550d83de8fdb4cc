/*
 * Answers SFTP work with a fixed not-available error: no session can be started, and each request
 * still gets a reply.
 */
#include "ssh/sftp.h"

#include <type_traits>

namespace tarvix::ssh {

class SftpSession {};

Result<std::unique_ptr<SftpSession>> start_sftp(ssh_session) { return fail(kSftpNotAvailable); }

void execute_sftp_request(SftpSession*, SftpRequest request, WorkerPool&) {
  std::visit([](auto& r) { r.reply.send(fail(kSftpNotAvailable)); }, request);
}

void close_sftp(std::unique_ptr<SftpSession>) {}

}  // namespace tarvix::ssh
