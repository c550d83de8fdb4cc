#include "ssh/channel_stream.h"

#include <algorithm>
#include <array>

namespace tarvix::ssh {

ChannelStream::ChannelStream(ChannelPtr channel, bool with_stderr, std::size_t hold_above)
    : channel_(std::move(channel)), with_stderr_(with_stderr), hold_above_(hold_above) {
  callbacks_.userdata = this;
  callbacks_.channel_data_function = &ChannelStream::on_data;
  callbacks_.channel_eof_function = &ChannelStream::on_eof;
  callbacks_.channel_close_function = &ChannelStream::on_close;
  ssh_callbacks_init(&callbacks_);
  ssh_set_channel_callbacks(channel_.get(), &callbacks_);
}

ChannelStream::~ChannelStream() {
  ssh_remove_channel_callbacks(channel_.get(), &callbacks_);
}

std::vector<std::uint8_t> ChannelStream::take() {
  std::vector<std::uint8_t> message = std::move(messages_.front());
  messages_.pop_front();
  queued_ -= message.size();
  if (held_ > 0 && queued_ <= hold_above_) read_out_held();
  return message;
}

int ChannelStream::on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr,
                           void* self) {
  auto* stream = static_cast<ChannelStream*>(self);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!is_stderr) return stream->receive(bytes, len);
  if (stream->with_stderr_) stream->messages_.emplace_back(bytes, bytes + len);
  return static_cast<int>(len);
}

// libssh hands over everything it buffers: the bytes held back so far, then the new message.
int ChannelStream::receive(const std::uint8_t* data, std::uint32_t len) {
  const std::uint32_t seen = std::min(held_, len);
  messages_.emplace_back(data + seen, data + len);
  queued_ += len - seen;
  if (held_ == 0 && queued_ <= hold_above_) return static_cast<int>(len);
  held_ = len;
  return 0;
}

// The bytes are copies of queued messages: reading them only lets libssh widen the window.
void ChannelStream::read_out_held() {
  std::array<char, 32768> scratch;
  while (held_ > 0) {
    const auto want = std::min<std::uint32_t>(held_, scratch.size());
    const int got = ssh_channel_read_nonblocking(channel_.get(), scratch.data(), want, 0);
    // A channel the server has closed gives nothing back; its window no longer matters.
    if (got <= 0) return;
    held_ -= static_cast<std::uint32_t>(got);
  }
}

void ChannelStream::on_eof(ssh_session, ssh_channel, void* self) {
  static_cast<ChannelStream*>(self)->eof_ = true;
}

void ChannelStream::on_close(ssh_session, ssh_channel, void* self) {
  static_cast<ChannelStream*>(self)->closed_ = true;
}

}  // namespace tarvix::ssh
