/*
 * Carries bytes over a libssh channel while staying responsive to interruption. Both send() and
 * receive() loop in short steps, asking interrupted() before each one, so no single wait lasts
 * much longer than kInterruptCheck. send() has no deadline of its own: it goes on until everything
 * is written, the channel ends, an error occurs or it is interrupted.
 */
#include "sftp/channel_transport.h"

#include <poll.h>

#include <algorithm>
#include <climits>

namespace tarvix::sftp {

using Clock = std::chrono::steady_clock;

TransportIo SftpChannelTransport::failure() const {
  ssh_session session = ssh_channel_get_session(channel_);
  return TransportIo::failed(ssh_get_error(session));
}

// As much of `bytes` as the server's window takes now, maybe none; libssh's blocking write
// would wait for a closed window without end.
int SftpChannelTransport::write_without_waiting(std::span<const std::uint8_t> bytes) {
  ssh_session session = ssh_channel_get_session(channel_);
  const bool was_blocking = ssh_is_blocking(session);
  // Blocking mode belongs to the whole session, so the earlier mode is put back before returning.
  ssh_set_blocking(session, 0);
  // The count comes back as an int, so one call offers no more than INT_MAX bytes.
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), INT_MAX));
  const int rc = ssh_channel_write(channel_, bytes.data(), n);
  ssh_set_blocking(session, was_blocking ? 1 : 0);
  return rc;
}

// Until the socket has something for libssh (a window adjustment, say) or can take what
// it holds back, at most `at_most`.
void SftpChannelTransport::wait_for_socket(std::chrono::milliseconds at_most) const {
  ssh_session session = ssh_channel_get_session(channel_);
  short events = POLLIN;
  if (ssh_get_poll_flags(session) & SSH_WRITE_PENDING) events |= POLLOUT;
  pollfd p{ssh_get_fd(session), events, 0};
  ::poll(&p, 1, static_cast<int>(at_most.count()));
}

TransportIo SftpChannelTransport::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (interrupted()) return TransportIo::ended();
    if (!ssh_channel_is_open(channel_) || ssh_channel_is_eof(channel_)) {
      return TransportIo::ended();
    }
    const int rc = write_without_waiting(bytes);
    if (rc == SSH_ERROR) return failure();
    if (rc > 0) {
      // A write may be partial: if 300 of 1000 bytes are taken, the next round offers the other
      // 700.
      bytes = bytes.subspan(static_cast<std::size_t>(rc));
    } else {
      wait_for_socket(kInterruptCheck);
    }
  }
  return TransportIo::done();
}

TransportIo SftpChannelTransport::receive(std::span<std::uint8_t> into,
                                          Clock::time_point deadline) {
  for (;;) {
    if (interrupted()) return TransportIo::ended();
    const auto now = Clock::now();
    if (now >= deadline) return TransportIo::timed_out();
    // Rounding up keeps the last fraction of a millisecond from becoming a zero timeout that would
    // spin. With 250 ms left the waits are about 100, 100 and 50 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const int timeout_ms = static_cast<int>(std::min(left, kInterruptCheck).count());
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(into.size(), UINT32_MAX));
    const int rc = ssh_channel_read_timeout(channel_, into.data(), n, 0, timeout_ms);
    if (rc > 0) return TransportIo::done(static_cast<std::size_t>(rc));
    if (rc == SSH_ERROR) return failure();
    // Checked only after a read that brought nothing, so data received before the end is delivered
    // first. If the channel is still open, only this slice ran out.
    if (ssh_channel_is_eof(channel_) || !ssh_channel_is_open(channel_)) {
      return TransportIo::ended();
    }
  }
}

}  // namespace tarvix::sftp
