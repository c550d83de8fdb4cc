// A channel and what it receives, one entry per data message, gathered through libssh's
// channel callbacks so that message boundaries and arrival order are kept.
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

class ChannelStream {
 public:
  // Takes the open channel and collects its messages from now on. `with_stderr`: extended
  // data is collected too (else it is dropped). `hold_above`: while more than this many
  // bytes wait to be taken, newly received data stays unread in libssh as well, so the
  // channel's window is not widened and the server waits; taking the queue back under it
  // reads them out, which widens the window again.
  ChannelStream(ChannelPtr channel, bool with_stderr,
                std::size_t hold_above = std::numeric_limits<std::size_t>::max());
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
  int receive(const std::uint8_t* data, std::uint32_t len);
  void read_out_held();

  ChannelPtr channel_;
  ssh_channel_callbacks_struct callbacks_{};
  bool with_stderr_;
  std::size_t hold_above_;
  std::deque<std::vector<std::uint8_t>> messages_;
  std::size_t queued_ = 0;  // bytes in messages_
  std::uint32_t held_ = 0;  // bytes libssh still buffers for us, already copied to messages_
  bool eof_ = false;
  bool closed_ = false;
};

}  // namespace tarvix::ssh
