#include "sync/sync_key.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/credential_entries.h"
#include "runtime/base64.h"
#include "runtime/secret_text.h"

namespace tarvix::sync {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that fills all of `bytes`, if they are one well-formed UTF-8 sequence.
std::optional<char32_t> code_point(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 4) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead < 0x80 ? std::optional<char32_t>(lead) : std::nullopt;
  const unsigned char lead_mask = bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07;
  const unsigned char lead_tag = bytes.size() == 2 ? 0xC0 : bytes.size() == 3 ? 0xE0 : 0xF0;
  if ((lead & ~lead_mask) != lead_tag) return std::nullopt;
  char32_t c = lead & lead_mask;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The key held by `bytes`, which must be 32 long; `bytes` is wiped.
SecretKey take_key(std::vector<unsigned char>& bytes) {
  SecretKey key(std::span<const unsigned char, kSyncKeyBytes>(bytes.data(), kSyncKeyBytes));
  sodium_memzero(bytes.data(), bytes.size());
  return key;
}

// Wipes the decoded bytes of a rejected key text.
void wipe(std::vector<unsigned char>& bytes) {
  sodium_memzero(bytes.data(), bytes.size());
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = sequence_length(static_cast<unsigned char>(text.front()));
    auto c = len > 0 && len <= text.size() ? code_point(text.substr(0, len)) : std::nullopt;
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto c = code_point(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string sync_key_account(AppState& state) {
  return platform::sync_key_account(current_user_id(state));
}

Result<std::optional<std::string>> load_sync_key_text(AppState& state,
                                                      platform::CredentialStore& store) {
  const std::string account = sync_key_account(state);
  auto own = store.get_secret(platform::kSyncService, account);
  if (own) return std::optional<std::string>(std::move(own).value());
  if (own.error() != platform::kNoEntry) return std::move(own).take_error();

  auto legacy = store.get_secret(platform::kSyncService, platform::kLegacySyncKeyAccount);
  if (!legacy) {
    if (legacy.error() == platform::kNoEntry) return std::optional<std::string>();
    return std::move(legacy).take_error();
  }
  // The copy is a convenience: the key is answered whether or not it could be written.
  (void)store.set_secret(platform::kSyncService, account, *legacy);
  return std::optional<std::string>(std::move(legacy).value());
}

Status store_sync_key_text(AppState& state, platform::CredentialStore& store,
                           const std::string& text) {
  return store.set_secret(platform::kSyncService, sync_key_account(state), text);
}

Result<SecretKey> load_sync_key(AppState& state, platform::CredentialStore& store) {
  TRY_ASSIGN(auto text, load_sync_key_text(state, store));
  if (!text) return fail("Sync key not configured");
  const SecretText key_text(std::move(*text));
  auto bytes = base64_decode(key_text.str());
  if (!bytes) return fail("Invalid sync key base64: " + bytes.error());
  if (bytes->size() != kSyncKeyBytes) {
    wipe(*bytes);
    return fail("Invalid sync key length");
  }
  return take_key(*bytes);
}

Result<SecretKey> parse_sync_key(std::string_view text) {
  auto bytes = base64_decode(trim_white_space(text));
  if (!bytes) return fail("Invalid base64 in sync key: " + bytes.error());
  if (bytes->size() != kSyncKeyBytes) {
    const std::size_t got = bytes->size();
    wipe(*bytes);
    return fail("Invalid sync key length: expected 32 bytes, got " + std::to_string(got));
  }
  return take_key(*bytes);
}

std::string new_sync_key_text() {
  std::array<unsigned char, kSyncKeyBytes> bytes;
  fill_random(bytes);
  std::string text = base64_encode(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

}  // namespace tarvix::sync
