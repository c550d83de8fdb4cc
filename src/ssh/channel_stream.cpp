#include "ssh/channel_stream.h"

namespace tarvix::ssh {

ChannelStream::ChannelStream(ChannelPtr channel, bool with_stderr)
    : channel_(std::move(channel)), with_stderr_(with_stderr) {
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
  return message;
}

int ChannelStream::on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr,
                           void* self) {
  auto* stream = static_cast<ChannelStream*>(self);
  if (!is_stderr || stream->with_stderr_) {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    stream->messages_.emplace_back(bytes, bytes + len);
  }
  return static_cast<int>(len);
}

void ChannelStream::on_eof(ssh_session, ssh_channel, void* self) {
  static_cast<ChannelStream*>(self)->eof_ = true;
}

void ChannelStream::on_close(ssh_session, ssh_channel, void* self) {
  static_cast<ChannelStream*>(self)->closed_ = true;
}

}  // namespace tarvix::ssh
