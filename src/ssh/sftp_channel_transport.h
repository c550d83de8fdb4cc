// The SFTP byte stream over a channel of a libssh session.
#pragma once

#include <libssh/libssh.h>

#include <functional>

#include "sftp/transport.h"
#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

// Reads and writes the channel's standard data; used only on the session's own thread. The
// session is in blocking mode during each call and while the channel is freed, whatever
// mode its owner keeps it in between.
class SftpChannelTransport final : public sftp::SftpTransport {
 public:
  // Owns `channel` (which may be null) and frees it at the end, closing it if open. While
  // `interrupted` answers true every send and receive ends at once as the end of the link;
  // it is asked at least every sftp::kInterruptCheck while one waits.
  SftpChannelTransport(ssh_session session, ChannelPtr channel,
                       std::function<bool()> interrupted = {});
  ~SftpChannelTransport() override;
  SftpChannelTransport(const SftpChannelTransport&) = delete;
  SftpChannelTransport& operator=(const SftpChannelTransport&) = delete;

  ssh_channel channel() const { return channel_.get(); }
  sftp::TransportIo send(std::span<const std::uint8_t> bytes) override;
  sftp::TransportIo receive(std::span<std::uint8_t> into,
                            std::chrono::steady_clock::time_point deadline) override;

 private:
  sftp::TransportIo failure() const;
  bool interrupted() const { return interrupted_ && interrupted_(); }
  int write_without_waiting(std::span<const std::uint8_t> bytes);
  void wait_for_socket(std::chrono::milliseconds at_most) const;
  ssh_session session_;
  ChannelPtr channel_;
  std::function<bool()> interrupted_;
};

}  // namespace tarvix::ssh
