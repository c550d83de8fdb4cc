// The SFTP side of one connection: the client and what tells its work to end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "sftp/client.h"

namespace tarvix::sftp {

// How often SFTP work that waits asks whether it is to end.
inline constexpr std::chrono::milliseconds kInterruptCheck{100};

class SftpSession {
 public:
  // `interrupted`, when given, answers true once the session's work is to end.
  explicit SftpSession(std::unique_ptr<SftpClient> client, std::function<bool()> interrupted = {})
      : client_(std::move(client)), interrupted_(std::move(interrupted)) {}

  SftpClient& client() { return *client_; }
  bool interrupted() const { return interrupted_ && interrupted_(); }

 private:
  std::unique_ptr<SftpClient> client_;
  std::function<bool()> interrupted_;
};

}  // namespace tarvix::sftp
