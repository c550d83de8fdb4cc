// The host key of a session's later key exchanges. libssh checks a re-key's signature
// against whatever key the server sends in it, never that the key is the one trusted at
// the start, and from then on reports the new key as the server's.
#pragma once

#include <libssh/libssh.h>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

inline constexpr const char* kHostKeyChangedInSession =
    "The server presented another host key in a later key exchange";

class HostKeyWatch {
 public:
  // Remembers the key of the session's current key exchange, the one that was checked.
  explicit HostKeyWatch(ssh_session session);

  // True once the server's key is no longer the remembered one (or cannot be read); stays
  // true once it was. Costs a copy and a comparison of the key.
  bool changed();

 private:
  ssh_session session_;
  KeyPtr trusted_;
  bool changed_ = false;
};

}  // namespace tarvix::ssh
