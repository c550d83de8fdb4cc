// Owners of libssh objects: each frees its object when it goes out of scope.
#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <string>

namespace tarvix::ssh {

struct SessionFree {
  void operator()(ssh_session s) const { ssh_free(s); }
};
struct ChannelFree {
  void operator()(ssh_channel c) const { ssh_channel_free(c); }
};
struct KeyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
struct EventFree {
  void operator()(ssh_event e) const { ssh_event_free(e); }
};
struct StringFree {
  void operator()(char* s) const { ssh_string_free_char(s); }
};

using SessionPtr = std::unique_ptr<std::remove_pointer_t<ssh_session>, SessionFree>;
using ChannelPtr = std::unique_ptr<std::remove_pointer_t<ssh_channel>, ChannelFree>;
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;
using EventPtr = std::unique_ptr<std::remove_pointer_t<ssh_event>, EventFree>;
using LibsshString = std::unique_ptr<char, StringFree>;

// The session's last error text.
inline std::string error_text(ssh_session session) {
  return ssh_get_error(session);
}

}  // namespace tarvix::ssh
