/*
 * Picks a free loopback port and runs `cloudflared` to listen on it, under a guard that owns the
 * process. The port must be known before the start, since it is part of the command line. The
 * start returns once the process is spawned and does not wait until it listens.
 */
#include "ssh/tunnel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/unique_fd.h"
#include "runtime/os_error.h"

namespace tarvix::ssh {

void TunnelGuard::release() {
  if (!child_) return;
  // The member is emptied before the process is stopped, so empty() and pid() report nothing from
  // then on and a second release returns at once.
  platform::ChildProcess child = std::move(*child_);
  child_.reset();
  child.release();
}

std::optional<pid_t> TunnelGuard::pid() const {
  if (!child_) return std::nullopt;
  return child_->pid();
}

Result<std::uint16_t> free_tunnel_port() {
  constexpr const char* kNoPort = "Failed to bind to a local port for Cloudflare tunnel";
  platform::UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The zeroed port asks the system to choose a free one at bind; getsockname then writes the
  // chosen port back into `addr`.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (!listener || bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener.get(), 1) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return fail(kNoPort);
  }
  const std::uint16_t port = ntohs(addr.sin_port);
  if (port == 0) return fail(kNoPort);
  // The listener closes on return, which leaves the port free for the tunnel process to bind.
  return port;
}

Result<TunnelGuard> start_cloudflare_tunnel(const std::string& hostname, std::uint16_t port) {
  platform::SpawnOptions options;
  options.stdout_mode = platform::StreamMode::Null;
  // Never shown; sent to the null device so that a full pipe cannot stall the tool.
  options.stderr_mode = platform::StreamMode::Null;
  auto started =
      platform::ChildProcess::spawn({"cloudflared", "access", "tcp", "--hostname", hostname,
                                     "--url", "127.0.0.1:" + std::to_string(port)},
                                    options);
  if (!started.child) {
    if (started.error == ENOENT) {
      return fail(
          "Cloudflare CLI (cloudflared) not found. Please install it to use Zero Trust tunnels.");
    }
    return fail("Failed to start cloudflared: " + os_error_text(started.error));
  }
  return TunnelGuard(std::move(*started.child));
}

}  // namespace tarvix::ssh
