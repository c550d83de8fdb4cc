// The SFTP byte stream over a channel of a libssh session.
#pragma once

#include <libssh/libssh.h>

#include "sftp/transport.h"

namespace tarvix::sftp {

// Reads and writes the channel's standard data; used only on the session's own thread.
class SftpChannelTransport final : public SftpTransport {
 public:
  // Owns `channel` (which may be null) and frees it at the end, closing it if open.
  explicit SftpChannelTransport(ssh_channel channel) : channel_(channel) {}
  ~SftpChannelTransport() override {
    if (channel_) ssh_channel_free(channel_);
  }
  SftpChannelTransport(const SftpChannelTransport&) = delete;
  SftpChannelTransport& operator=(const SftpChannelTransport&) = delete;

  ssh_channel channel() const { return channel_; }
  TransportIo send(std::span<const std::uint8_t> bytes) override;
  TransportIo receive(std::span<std::uint8_t> into,
                      std::chrono::steady_clock::time_point deadline) override;

 private:
  TransportIo failure() const;
  ssh_channel channel_;
};

}  // namespace tarvix::sftp
