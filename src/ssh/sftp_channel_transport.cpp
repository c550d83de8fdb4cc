/*
 * Carries the SFTP byte stream over one libssh channel, as blocking calls that can still be
 * interrupted. Sending and receiving both loop over waits of at most kInterruptCheck, and on each
 * turn look at the interrupt question and the state of the channel. The outcome goes back as a
 * TransportIo: done, ended, timed out, or failed with libssh's error text.
 */
#include "ssh/sftp_channel_transport.h"

#include <poll.h>

#include <algorithm>
#include <climits>

#include "sftp/sftp_session.h"
#include "ssh/blocking_scope.h"

namespace tarvix::ssh {

using Clock = std::chrono::steady_clock;
using sftp::kInterruptCheck;
using sftp::TransportIo;

SftpChannelTransport::SftpChannelTransport(ssh_session session, ChannelPtr channel,
                                           std::function<bool()> interrupted)
    : session_(session), channel_(std::move(channel)), interrupted_(std::move(interrupted)) {}

SftpChannelTransport::~SftpChannelTransport() {
  // The channel is freed here, not by its member's destructor, which would run only after this
  // scope has ended.
  BlockingScope blocking(session_);
  channel_.reset();
}

TransportIo SftpChannelTransport::failure() const {
  return TransportIo::failed(error_text(session_));
}

// As much of `bytes` as the server's window takes now, maybe none; libssh's blocking write
// would wait for a closed window without end.
int SftpChannelTransport::write_without_waiting(std::span<const std::uint8_t> bytes) {
  const bool was_blocking = ssh_is_blocking(session_);
  ssh_set_blocking(session_, 0);
  // libssh returns the count as an int, so one call offers at most INT_MAX bytes; the loop in
  // send() offers the rest.
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), INT_MAX));
  const int rc = ssh_channel_write(channel_.get(), bytes.data(), n);
  ssh_set_blocking(session_, was_blocking ? 1 : 0);
  return rc;
}

// Until the socket has something for libssh (a window adjustment, say) or can take what
// it holds back, at most `at_most`.
void SftpChannelTransport::wait_for_socket(std::chrono::milliseconds at_most) const {
  short events = POLLIN;
  // POLLOUT is added only while libssh holds unsent data: a socket is writable most of the time,
  // so the wait would otherwise return at once and send() would spin.
  if (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) events |= POLLOUT;
  pollfd p{ssh_get_fd(session_), events, 0};
  ::poll(&p, 1, static_cast<int>(at_most.count()));
}

TransportIo SftpChannelTransport::send(std::span<const std::uint8_t> bytes) {
  BlockingScope blocking(session_);
  ssh_channel channel = channel_.get();
  while (!bytes.empty()) {
    if (interrupted()) return TransportIo::ended();
    if (!ssh_channel_is_open(channel) || ssh_channel_is_eof(channel)) return TransportIo::ended();
    const int rc = write_without_waiting(bytes);
    if (rc == SSH_ERROR) return failure();
    if (rc > 0) {
      // A partial write: with 100 bytes left and room for 30, the next turn offers the remaining
      // 70.
      bytes = bytes.subspan(static_cast<std::size_t>(rc));
    } else {
      wait_for_socket(kInterruptCheck);
    }
  }
  return TransportIo::done();
}

TransportIo SftpChannelTransport::receive(std::span<std::uint8_t> into,
                                          Clock::time_point deadline) {
  BlockingScope blocking(session_);
  ssh_channel channel = channel_.get();
  for (;;) {
    if (interrupted()) return TransportIo::ended();
    const auto now = Clock::now();
    if (now >= deadline) return TransportIo::timed_out();
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a zero wait repeated until
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const int timeout_ms = static_cast<int>(std::min(left, kInterruptCheck).count());
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(into.size(), UINT32_MAX));
    const int rc = ssh_channel_read_timeout(channel, into.data(), n, 0, timeout_ms);
    if (rc > 0) return TransportIo::done(static_cast<std::size_t>(rc));
    if (rc == SSH_ERROR) return failure();
    // Looked at only after a read that gave nothing, so bytes that came before the end are
    // delivered first.
    if (ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel)) return TransportIo::ended();
  }
}

}  // namespace tarvix::ssh
