#include "config/security.h"

#include "auth_plugin/build_settings.h"
#include "auth_plugin/publishable_key.h"
#include "config/app_config.h"

#ifndef TARVIX_CLOUD_API_HOST
#error "TARVIX_CLOUD_API_HOST is set by the build"
#endif

namespace tarvix::config {

namespace {

// The authentication service's development-instance and main domains, and its backend API
// host. This program's frontend host is the one its publishable key names.
constexpr std::string_view kAuthDomains = "https://*.clerk.accounts.dev https://*.clerk.com";
constexpr std::string_view kAuthBackend = "https://api.clerk.com";
// The shell's IPC scheme and its local IPC origin.
constexpr std::string_view kIpcSources = "ipc: http://ipc.localhost";
constexpr std::string_view kCloudHost = TARVIX_CLOUD_API_HOST;

// This program's frontend host, then the service's domains.
std::string auth_sources() {
  const std::string frontend = frontend_api_source();
  return (frontend.empty() ? "" : frontend + " ") + std::string(kAuthDomains);
}

}  // namespace

std::string frontend_api_source() {
  auto key = auth::decode_publishable_key(auth::shipped_publishable_key());
  return key ? "https://" + key->frontend_api : std::string();
}

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  const std::string auth = auth_sources();
  std::string script_src = "'self' " + auth;
  for (auto hash : script_hashes) script_src += " " + std::string(hash);
  const std::string cloud =
      "https://" + std::string(kCloudHost) + " wss://" + std::string(kCloudHost);
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline' https:; font-src 'self' data: https:; connect-src "
         "'self' " +
         std::string(kIpcSources) + " " + cloud + " " + auth + " " + std::string(kAuthBackend) +
         "; img-src 'self' data: https:";
}

std::vector<std::pair<std::string, std::string>> response_headers(
    const shell::Asset& asset, std::span<const std::string_view> script_hashes) {
  // The page loads its scripts and style sheet in CORS mode from its own origin.
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  if (asset.mime != "text/html") return headers;
  std::vector<std::string_view> hashes(script_hashes.begin(), script_hashes.end());
  hashes.insert(hashes.end(), asset.inline_script_hashes.begin(), asset.inline_script_hashes.end());
  headers.emplace_back("Content-Security-Policy", content_security_policy(hashes));
  return headers;
}

std::vector<std::pair<std::string, std::string>> response_headers(const shell::Asset& asset) {
  return response_headers(asset, shell::script_asset_hashes());
}

}  // namespace tarvix::config
