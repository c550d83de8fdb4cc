// Collects what a channel receives, one entry per data message, through libssh's channel
// callbacks, so that message boundaries and arrival order are kept.
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace tarvix::ssh {

class ChannelStream {
 public:
  // `with_stderr`: extended data is collected too (else it is dropped).
  explicit ChannelStream(bool with_stderr);
  // The channel keeps a pointer to this object: it must not move.
  ChannelStream(const ChannelStream&) = delete;
  ChannelStream& operator=(const ChannelStream&) = delete;

  // Starts collecting the channel's messages; the stream must outlive the channel.
  void attach(ssh_channel channel);

  bool has_data() const { return !messages_.empty(); }
  // The oldest message not yet taken; call only when has_data().
  std::vector<std::uint8_t> take();
  bool eof() const { return eof_; }
  bool closed() const { return closed_; }

 private:
  static int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self);
  static void on_eof(ssh_session, ssh_channel, void* self);
  static void on_close(ssh_session, ssh_channel, void* self);

  ssh_channel_callbacks_struct callbacks_{};
  bool with_stderr_;
  std::deque<std::vector<std::uint8_t>> messages_;
  bool eof_ = false;
  bool closed_ = false;
};

}  // namespace tarvix::ssh
