// A libssh session in blocking mode for as long as a scope lasts.
#pragma once

#include <libssh/libssh.h>

namespace tarvix::ssh {

class BlockingScope {
 public:
  // Does nothing for a null session.
  explicit BlockingScope(ssh_session session)
      : session_(session), was_blocking_(session && ssh_is_blocking(session)) {
    if (session_) ssh_set_blocking(session_, 1);
  }
  ~BlockingScope() {
    if (session_) ssh_set_blocking(session_, was_blocking_ ? 1 : 0);
  }
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  ssh_session session_;
  bool was_blocking_;
};

}  // namespace tarvix::ssh
