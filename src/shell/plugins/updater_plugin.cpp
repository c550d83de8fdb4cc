/*
 * Checks the form of the updater's settings at start-up, with no network access: first the
 * endpoint, then the public key, stopping at the first fault. The key is base64 twice over, once
 * around the whole file and once in its second line.
 */
#include "shell/plugins/updater_plugin.h"

#include <optional>
#include <string>

#include "runtime/base64.h"

namespace tarvix::shell {

namespace {

constexpr std::string_view kManifestPath = "/updates/latest.json";
constexpr std::size_t kKeyFileSize = 114;
constexpr std::size_t kKeyLineSize = 2 + 8 + 32;  // "Ed", key id, Ed25519 public key

std::optional<std::string> base64_text(std::string_view text) {
  auto bytes = base64_decode_as(text, Base64Form::Padded);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

Status check_pubkey(const std::string& pubkey) {
  auto file = base64_text(pubkey);
  if (!file || file->size() != kKeyFileSize) return fail("Updater: invalid public key");
  const auto first_end = file->find('\n');
  if (file->rfind("untrusted comment:", 0) != 0 || first_end == std::string::npos ||
      file->back() != '\n') {
    return fail("Updater: invalid public key");
  }
  // Takes the text between the first newline and the final one: with the first at index 56 of 114
  // bytes, 56 characters from index 57, which decode to 42 bytes. If the only newline is the last
  // byte, the line is empty and the size check below refuses it.
  const std::string line = file->substr(first_end + 1, file->size() - first_end - 2);
  auto key = base64_text(line);
  if (!key || key->size() != kKeyLineSize || key->rfind("Ed", 0) != 0) {
    return fail("Updater: invalid public key");
  }
  return {};
}

}  // namespace

Status check_updater_settings(const UpdaterSettings& settings) {
  if (settings.endpoints.size() != 1) return fail("Updater: expected exactly one endpoint");
  const std::string& url = settings.endpoints.front();
  const std::string_view prefix = "https://";
  const bool https = url.rfind(prefix, 0) == 0;
  // The search starts after the prefix, at index 8, so a slash found right there means the host is
  // empty.
  const auto path = https ? url.find('/', prefix.size()) : std::string::npos;
  if (!https || path == prefix.size() || path == std::string::npos ||
      url.substr(path) != kManifestPath) {
    return fail("Updater: invalid endpoint " + url);
  }
  return check_pubkey(settings.pubkey);
}

}  // namespace tarvix::shell
