#include "shell/assets.h"

#include <string>

#include "config/app_config.h"
#include "config/security.h"

namespace tarvix::shell {

namespace {

const Asset* find(std::span<const Asset> assets, std::string_view path) {
  std::string key(path);
  if (key.empty() || key[0] != '/') key.insert(key.begin(), '/');
  for (const auto& a : assets) {
    if (a.path == key) return &a;
  }
  return nullptr;
}

}  // namespace

const Asset* resolve_asset(std::span<const Asset> assets, std::string_view path) {
  std::string p(path);
  if (p.empty() || p == "/") p = "index.html";
  if (auto a = find(assets, p)) return a;
  if (auto a = find(assets, p + ".html")) return a;
  std::string with_index = p;
  if (!with_index.empty() && with_index.back() == '/') with_index.pop_back();
  if (auto a = find(assets, with_index + "/index.html")) return a;
  return find(assets, "index.html");
}

std::vector<std::pair<std::string, std::string>> response_headers(
    const Asset& asset, std::span<const std::string_view> script_hashes) {
  // The page loads its scripts and style sheet in CORS mode from its own origin.
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Access-Control-Allow-Origin", std::string(config::kAppOrigin)}};
  if (asset.mime != "text/html") return headers;
  std::vector<std::string_view> hashes(script_hashes.begin(), script_hashes.end());
  hashes.insert(hashes.end(), asset.inline_script_hashes.begin(), asset.inline_script_hashes.end());
  headers.emplace_back("Content-Security-Policy", config::content_security_policy(hashes));
  return headers;
}

std::vector<std::pair<std::string, std::string>> response_headers(const Asset& asset) {
  return response_headers(asset, script_asset_hashes());
}

}  // namespace tarvix::shell
