// The SFTP byte stream over a channel of a libssh session.
#pragma once

#include <libssh/libssh.h>

#include <memory>

#include "ssh/sftp_transport.h"

namespace tarvix::ssh {

struct ChannelFree {
  void operator()(ssh_channel_struct* c) const {
    // Closing a channel that never opened would send its close to channel 0.
    if (ssh_channel_is_open(c)) ssh_channel_close(c);
    ssh_channel_free(c);
  }
};
using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelFree>;

// Reads and writes the channel's standard data; used only on the session's own thread.
class SftpChannelTransport final : public SftpTransport {
 public:
  explicit SftpChannelTransport(ChannelPtr channel) : channel_(std::move(channel)) {}
  TransportIo send(std::span<const std::uint8_t> bytes) override;
  TransportIo receive(std::span<std::uint8_t> into,
                      std::chrono::steady_clock::time_point deadline) override;

 private:
  TransportIo failure() const;
  ChannelPtr channel_;
};

}  // namespace tarvix::ssh
