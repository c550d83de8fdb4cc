#include "config/security.h"

#ifndef TARVIX_CLOUD_API_HOST
#error "TARVIX_CLOUD_API_HOST is set by the build"
#endif

namespace tarvix::config {

namespace {

// The authentication service: this program's frontend host, the development-instance and
// main domains, and the backend API host.
constexpr std::string_view kAuthSources =
    "https://clerk.tarvix.app https://*.clerk.accounts.dev https://*.clerk.com";
constexpr std::string_view kAuthBackend = "https://api.clerk.com";
// The shell's IPC scheme and its local IPC origin.
constexpr std::string_view kIpcSources = "ipc: http://ipc.localhost";
constexpr std::string_view kCloudHost = TARVIX_CLOUD_API_HOST;

}  // namespace

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string script_src = "'self' " + std::string(kAuthSources);
  for (auto hash : script_hashes) script_src += " " + std::string(hash);
  const std::string cloud =
      "https://" + std::string(kCloudHost) + " wss://" + std::string(kCloudHost);
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline' https:; font-src 'self' data: https:; connect-src "
         "'self' " +
         std::string(kIpcSources) + " " + cloud + " " + std::string(kAuthSources) + " " +
         std::string(kAuthBackend) + "; img-src 'self' data: https:";
}

}  // namespace tarvix::config
