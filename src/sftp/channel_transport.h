// The SFTP byte stream over a channel of a libssh session.
#pragma once

#include <libssh/libssh.h>

#include <functional>

#include "sftp/transport.h"

namespace tarvix::sftp {

// Reads and writes the channel's standard data; used only on the session's own thread.
class SftpChannelTransport final : public SftpTransport {
 public:
  // Owns `channel` (which may be null) and frees it at the end, closing it if open. While
  // `interrupted` answers true every send and receive ends at once as the end of the link;
  // it is asked at least every kInterruptCheck while one waits.
  explicit SftpChannelTransport(ssh_channel channel, std::function<bool()> interrupted = {})
      : channel_(channel), interrupted_(std::move(interrupted)) {}
  ~SftpChannelTransport() override {
    if (channel_) ssh_channel_free(channel_);
  }
  SftpChannelTransport(const SftpChannelTransport&) = delete;
  SftpChannelTransport& operator=(const SftpChannelTransport&) = delete;

  static constexpr std::chrono::milliseconds kInterruptCheck{100};

  ssh_channel channel() const { return channel_; }
  TransportIo send(std::span<const std::uint8_t> bytes) override;
  TransportIo receive(std::span<std::uint8_t> into,
                      std::chrono::steady_clock::time_point deadline) override;

 private:
  TransportIo failure() const;
  bool interrupted() const { return interrupted_ && interrupted_(); }
  int write_without_waiting(std::span<const std::uint8_t> bytes);
  void wait_for_socket(std::chrono::milliseconds at_most) const;
  ssh_channel channel_;
  std::function<bool()> interrupted_;
};

}  // namespace tarvix::sftp
