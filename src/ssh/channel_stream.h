// A channel and what it receives, one entry per data message, gathered through libssh's
// channel callbacks so that message boundaries and arrival order are kept.
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

class ChannelStream {
 public:
  // Takes the open channel and collects its messages from now on. `with_stderr`: extended
  // data is collected too (else it is dropped).
  ChannelStream(ChannelPtr channel, bool with_stderr);
  // Detaches before the channel is freed: libssh keeps a channel the server has not closed
  // yet, and must not call back into this object once it is gone.
  ~ChannelStream();
  // The channel keeps a pointer to this object: it must not move.
  ChannelStream(const ChannelStream&) = delete;
  ChannelStream& operator=(const ChannelStream&) = delete;

  ssh_channel channel() const { return channel_.get(); }
  bool has_data() const { return !messages_.empty(); }
  // The oldest message not yet taken; call only when has_data().
  std::vector<std::uint8_t> take();
  bool eof() const { return eof_; }
  bool closed() const { return closed_; }

 private:
  static int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self);
  static void on_eof(ssh_session, ssh_channel, void* self);
  static void on_close(ssh_session, ssh_channel, void* self);

  ChannelPtr channel_;
  ssh_channel_callbacks_struct callbacks_{};
  bool with_stderr_;
  std::deque<std::vector<std::uint8_t>> messages_;
  bool eof_ = false;
  bool closed_ = false;
};

}  // namespace tarvix::ssh
