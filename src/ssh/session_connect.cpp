/*
 * Turns a stored host into a filed but unstarted session. The checks that can refuse the host come
 * first, then the credentials and, if the host asks for one, the tunnel. Filing follows each step
 * that can return an error, so an early return leaves no entry in the session table.
 */
#include "ssh/session_connect.h"

#include <iostream>
#include <thread>

#include "json/write.h"
#include "records/host.h"
#include "records/session_info.h"
#include "runtime/uuid.h"

namespace tarvix::ssh {

namespace {

std::string session_info_json(const std::string& session_id, const records::Host& host) {
  std::string out;
  json::Writer w(out);
  write_json(w, records::SessionInfo{session_id, host.id, host.hostname, host.name, "connecting",
                                     host.require_biometrics, host.tunnel_type});
  return out;
}

}  // namespace

Result<NewSession> connect_host(const SessionServices& services, platform::CredentialStore& secrets,
                                const records::Host& host) {
  // The gate is asked only when the host requires it. Asking uses the verification up, even if the
  // port or tunnel then fails.
  if (host.require_biometrics &&
      !services.biometrics.take_recent_check(services.timings.biometric_max_age)) {
    return fail("Biometric verification required before connecting to this host");
  }
  // A stored port that does not fit is refused rather than cut to 16 bits.
  if (host.port < 1 || host.port > 65535) {
    return fail("Invalid port " + std::to_string(host.port) + ": must be between 1 and 65535");
  }

  SessionStart start(services);
  start.session_id = new_uuid_v4();
  start.credentials = resolve_credentials(host, secrets);
  start.connect_host = host.hostname;
  start.port = static_cast<std::uint16_t>(host.port);
  start.host_key_id = host.hostname + ":" + std::to_string(host.port);

  if (host.tunnel_type == "cloudflare") {
    TRY_ASSIGN(std::uint16_t local_port, free_tunnel_port());
    std::cout << "[SSH] Starting Cloudflare tunnel for " << host.hostname << " on port "
              << local_port << "\n";
    TRY_ASSIGN(start.tunnel, start_cloudflare_tunnel(host.hostname, local_port));
    start.connect_host = "127.0.0.1";
    start.port = local_port;
    // Time for the tool to start listening.
    std::this_thread::sleep_for(services.timings.tunnel_start_wait);
  }

  std::string info = session_info_json(start.session_id, host);
  file_session(start);
  return NewSession{std::move(info), std::move(start)};
}

}  // namespace tarvix::ssh
