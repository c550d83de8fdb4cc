#include "sftp/channel_transport.h"

#include <algorithm>
#include <climits>

namespace tarvix::sftp {

using Clock = std::chrono::steady_clock;

TransportIo SftpChannelTransport::failure() const {
  ssh_session session = ssh_channel_get_session(channel_);
  return TransportIo::failed(ssh_get_error(session));
}

TransportIo SftpChannelTransport::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!ssh_channel_is_open(channel_) || ssh_channel_is_eof(channel_)) {
      return TransportIo::ended();
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    const int rc = ssh_channel_write(channel_, bytes.data(), n);
    if (rc == SSH_ERROR) return failure();
    if (rc > 0) bytes = bytes.subspan(static_cast<std::size_t>(rc));
  }
  return TransportIo::done();
}

TransportIo SftpChannelTransport::receive(std::span<std::uint8_t> into,
                                          Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return TransportIo::timed_out();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int timeout_ms = static_cast<int>(std::min<long long>(left, INT_MAX));
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(into.size(), UINT32_MAX));
    const int rc = ssh_channel_read_timeout(channel_, into.data(), n, 0, timeout_ms);
    if (rc > 0) return TransportIo::done(static_cast<std::size_t>(rc));
    if (rc == SSH_ERROR) return failure();
    if (ssh_channel_is_eof(channel_) || !ssh_channel_is_open(channel_)) {
      return TransportIo::ended();
    }
  }
}

}  // namespace tarvix::sftp
