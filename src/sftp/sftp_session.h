// The SFTP side of one connection attempt: the client and, in the program, the libssh
// session whose channel it talks over.
#pragma once

#include <libssh/libssh.h>

#include <functional>
#include <memory>

#include "runtime/result.h"
#include "sftp/client.h"
#include "sftp/subsystem.h"

namespace tarvix::sftp {

class SftpSession {
 public:
  // `ssh` is the session that carries the client's channel; null when the client talks
  // over something else (tests). `interrupted`, when given, answers true once the session's
  // work is to end.
  SftpSession(std::unique_ptr<SftpClient> client, ssh_session ssh,
              std::function<bool()> interrupted = {})
      : client_(std::move(client)), ssh_(ssh), interrupted_(std::move(interrupted)) {}

  SftpClient& client() { return *client_; }
  ssh_session ssh() const { return ssh_; }
  bool interrupted() const { return interrupted_ && interrupted_(); }

 private:
  std::unique_ptr<SftpClient> client_;
  ssh_session ssh_;
  std::function<bool()> interrupted_;
};

// start_sftp with the client's time limit and packet limit given.
Result<std::unique_ptr<SftpSession>> start_sftp(ssh_session session, SftpClientOptions options,
                                                std::function<bool()> interrupted = {});

}  // namespace tarvix::sftp
