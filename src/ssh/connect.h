// Reaching the server: address resolution, our own TCP connect, and a libssh client
// session configured with the program's algorithm lists and limits.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"
#include "runtime/result.h"
#include "ssh/hangup.h"
#include "ssh/libssh_handles.h"
#include "ssh/timings.h"

namespace tarvix::ssh {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr const char* kConnectTimeout = "Connection timeout after 15 seconds";

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  // "192.0.2.10:22" or "[2001:db8::1]:22".
  std::string text;
};

// `host` and `port` as a socket address: a literal address is used as it is, anything
// else is resolved and its first address taken.
Result<SocketAddress> resolve_address(const std::string& host, std::uint16_t port);

// A socket that `hangup` can shut down from the moment its connect starts.
struct HeldSocket {
  platform::UniqueFd fd;
  Hangup::Hold hold;
};

// A connected TCP socket, held by `hangup` until the hold ends; "Connection timeout after
// 15 seconds" at the deadline, or the system's error text (also when hung up meanwhile).
Result<HeldSocket> tcp_connect(const SocketAddress& address, Deadline deadline, Hangup& hangup);

// A client session over `socket` (which it then owns) with the program's algorithm
// preferences, the re-key limits of `limits` and no configuration or known-hosts files.
Result<SessionPtr> new_client_session(platform::UniqueFd socket, const std::string& host,
                                      std::uint16_t port, const std::string& user,
                                      const Timings& limits);

// Runs the identification exchange and the key exchange; "Connection timeout after 15
// seconds" at the deadline, else the library's error text. Leaves the session blocking.
Status handshake(ssh_session session, Deadline deadline);

// Waits until the socket of `session` is ready for what libssh wants next, or the deadline.
void wait_socket(ssh_session session, Deadline deadline);

}  // namespace tarvix::ssh
