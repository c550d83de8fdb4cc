/*
 * Takes a host name and a port to a libssh client session whose key exchange is done. The steps
 * build on one another: resolve_address gives the address that tcp_connect connects to,
 * new_client_session takes over the connected descriptor, and handshake drives the session made
 * from it. Both waiting steps work without blocking calls: they poll the socket in slices of at
 * most one second and compare the clock with the caller's deadline between slices. A failure that
 * carries words from the system or libssh goes through outside_error or libssh_error, which derive
 * its kind from the text.
 */
#include "ssh/connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "runtime/os_error.h"
#include "ssh/error_kinds.h"
#include "ssh/unasked_channels.h"

namespace tarvix::ssh {

namespace {

// What the client offers, in order of preference.
constexpr const char* kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group16-sha512,"
    "diffie-hellman-group14-sha256";
// rsa-sha2-256 stands before rsa-sha2-512, and key_algorithm in host_keys.cpp reports RSA keys by
// that order: swap the two here and the name must change there as well.
constexpr const char* kHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp521,rsa-sha2-256,rsa-sha2-512";
// The first two ciphers authenticate their own data, so the MAC list below matters only when one
// of the ctr ciphers is chosen.
constexpr const char* kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr const char* kMacs =
    "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256,"
    "hmac-sha1-etm@openssh.com,hmac-sha1";
// The client's first name that the server also offers wins, so data is compressed only with a
// server that does not offer "none".
constexpr const char* kCompression = "none,zlib,zlib@openssh.com";

// Ports are kept in network byte order inside a socket address, hence ntohs. IPv6 addresses get
// brackets, since their own colons would otherwise run into the port. Any family but AF_INET6 is
// read as IPv4.
std::string address_text(const sockaddr* sa) {
  char host[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  auto* in4 = reinterpret_cast<const sockaddr_in*>(sa);
  inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(in4->sin_port));
}

// The length must not exceed sizeof(sockaddr_storage), which has room for both address families
// used here.
SocketAddress from_sockaddr(const sockaddr* sa, socklen_t length) {
  SocketAddress address;
  std::memcpy(&address.storage, sa, length);
  address.length = length;
  address.text = address_text(sa);
  return address;
}

// A literal "a.b.c.d" or "[v6]" host, as a socket address.
std::optional<SocketAddress> parse_literal(const std::string& host, std::uint16_t port) {
  sockaddr_in in4{};
  if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1) {
    in4.sin_family = AF_INET;
    in4.sin_port = htons(port);
    return from_sockaddr(reinterpret_cast<sockaddr*>(&in4), sizeof in4);
  }
  // "[::1]" has five characters, so substr(1, 3) leaves "::1" for inet_pton; the size check keeps
  // out "[]". An IPv6 address without brackets is no literal here and goes on to getaddrinfo.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 in6{};
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &in6.sin6_addr) == 1) {
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(port);
      return from_sockaddr(reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    }
  }
  return std::nullopt;
}

// The time for one poll: 15 s left gives 1000, 400 ms gives 400, and a deadline already past gives
// 0. The lower bound matters because poll takes a negative timeout as "wait forever"; the upper
// one makes the waiting loops look at the clock at least once a second.
int remaining_ms(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

}  // namespace

Result<SocketAddress> resolve_address(const std::string& host, std::uint16_t port) {
  if (auto literal = parse_literal(host, port)) return *literal;
  // What precedes the last ":" of "host:port" is the name to resolve.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list each address once for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    // errno holds the cause only for EAI_SYSTEM; the other codes have texts of their own.
    std::string reason = rc == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(rc);
    return outside_error(
        "Invalid address or resolution failed: failed to lookup address information: ", reason);
  }
  // Frees the whole result list on every return below; from_sockaddr copies the address out first.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  if (!found) return fail("Failed to resolve hostname");
  return from_sockaddr(found->ai_addr, found->ai_addrlen);
}

// The socket is non-blocking from its creation, so connect returns at once and the wait can end at
// the deadline. On an early return the hold, declared after fd, is destroyed before the descriptor
// is closed.
Result<HeldSocket> tcp_connect(const SocketAddress& address, Deadline deadline, Hangup& hangup) {
  platform::UniqueFd fd(
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return outside_error("Failed to connect: ", os_error_text(errno));
  Hangup::Hold hold = hangup.hold(fd.get());
  // A socket that is not yet connecting cannot be hung up: its connect would still go out.
  if (hangup.hung_up()) return fail("Failed to connect: the session was closed");
  int rc = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  if (rc != 0 && errno != EINPROGRESS) {
    return outside_error("Failed to connect: ", os_error_text(errno));
  }
  // rc is the loop's state: a connect that succeeded at once left 0 and skips the wait, while one
  // in progress left -1 until SO_ERROR reports success.
  while (rc != 0) {
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(ErrorKind::TimedOut, kConnectTimeout);
    pollfd p{fd.get(), POLLOUT, 0};
    int n = poll(&p, 1, remaining_ms(deadline));
    if (n < 0 && errno != EINTR) return outside_error("Failed to connect: ", os_error_text(errno));
    // A slice that ran out, or a signal, leads back to the deadline check.
    if (n <= 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    // poll reports a failed connect as ready too, so only SO_ERROR tells whether the connection
    // stands; err then carries the errno value of the failure.
    getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return outside_error("Failed to connect: ", os_error_text(err));
    rc = 0;
  }
  int one = 1;
  // Small packets such as single keystrokes go out without waiting for earlier data to be
  // acknowledged. The result is ignored because a refusal costs only speed.
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return HeldSocket{std::move(fd), std::move(hold)};
}

Result<SessionPtr> new_client_session(platform::UniqueFd socket, const std::string& host,
                                      std::uint16_t port, const std::string& user,
                                      const Timings& limits) {
  SessionPtr session(ssh_new());
  if (!session) return fail("Failed to connect: cannot create an SSH session");
  ssh_session s = session.get();
  int no = 0;
  // libssh reads this option as an unsigned int through an untyped pointer, so the 16-bit port is
  // widened first.
  unsigned int port_value = port;
  std::uint64_t rekey_bytes = limits.rekey_bytes;
  // libssh takes the time limit in seconds.
  auto rekey_seconds = static_cast<std::uint32_t>(limits.rekey_after.count());
  // The chain stops at the first option that is refused, so the session's last error describes
  // that one. Switching off PROCESS_CONFIG keeps libssh from reading the user's and the system's
  // configuration files, which could override the values set here.
  const bool configured =
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str()) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_PORT, &port_value) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_USER, user.c_str()) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, kHostKeys) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, kCiphers) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, kCiphers) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_HMAC_C_S, kMacs) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_HMAC_S_C, kMacs) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_COMPRESSION_C_S, kCompression) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_COMPRESSION_S_C, kCompression) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_REKEY_DATA, &rekey_bytes) == SSH_OK &&
      ssh_options_set(s, SSH_OPTIONS_REKEY_TIME, &rekey_seconds) == SSH_OK;
  if (!configured) return libssh_error(s, "Failed to connect: ");
  // Ownership passes by hand: until here `socket` closes the descriptor on an early return, after
  // a successful option the session owns it, and in between neither does, so the failure branch
  // closes it.
  socket_t fd = socket.release();
  if (ssh_options_set(s, SSH_OPTIONS_FD, &fd) != SSH_OK) {
    ::close(fd);
    return libssh_error(s, "Failed to connect: ");
  }
  refuse_unasked_channels(s);
  return session;
}

void wait_socket(ssh_session session, Deadline deadline) {
  // Input is of interest at all times; writability is asked for only while libssh has unsent data,
  // since an idle socket is nearly always writable and poll would return at once.
  short events = POLLIN;
  if (ssh_get_poll_flags(session) & SSH_WRITE_PENDING) events |= POLLOUT;
  pollfd p{ssh_get_fd(session), events, 0};
  // The result is not needed: whether data came, the slice ended or a signal struck, the caller
  // tries libssh again and checks its own deadline.
  poll(&p, 1, remaining_ms(deadline));
}

// In non-blocking mode ssh_connect returns SSH_AGAIN when it needs the server, and each further
// call resumes where the last one stopped.
Status handshake(ssh_session session, Deadline deadline) {
  ssh_set_blocking(session, 0);
  for (;;) {
    int rc = ssh_connect(session);
    if (rc == SSH_OK) break;
    if (rc == SSH_ERROR) return libssh_error(session, "Failed to connect: ");
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(ErrorKind::TimedOut, kConnectTimeout);
    wait_socket(session, deadline);
  }
  ssh_set_blocking(session, 1);
  return {};
}

}  // namespace tarvix::ssh
