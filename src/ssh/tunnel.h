// The Cloudflare Access tunnel of a session: an outside `cloudflared` process that listens
// on a free local port and forwards to the stored host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/process.h"
#include "runtime/result.h"

namespace tarvix::ssh {

// Owns the tunnel process of a session; releasing it stops the process and waits for it.
class TunnelGuard {
 public:
  TunnelGuard() = default;
  explicit TunnelGuard(platform::ChildProcess child) : child_(std::move(child)) {}
  TunnelGuard(TunnelGuard&&) noexcept = default;
  TunnelGuard& operator=(TunnelGuard&&) noexcept = default;
  ~TunnelGuard() { release(); }

  // Kills the process unless it has exited and waits for it; nothing when empty. Idempotent.
  void release();
  bool empty() const { return !child_.has_value(); }
  std::optional<pid_t> pid() const;

 private:
  std::optional<platform::ChildProcess> child_;
};

// A port on 127.0.0.1 that was free a moment ago, or
// "Failed to bind to a local port for Cloudflare tunnel".
Result<std::uint16_t> free_tunnel_port();

// Starts `cloudflared access tcp --hostname <hostname> --url 127.0.0.1:<port>` from the
// search path, its output discarded.
Result<TunnelGuard> start_cloudflare_tunnel(const std::string& hostname, std::uint16_t port);

}  // namespace tarvix::ssh
