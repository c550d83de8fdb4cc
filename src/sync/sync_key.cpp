/*
 * Finds, stores, decodes and creates the current user's sync key, which the credential store holds
 * as base64 text. Loading looks under the user's own account first and then under the legacy one;
 * the text found is decoded and must give exactly 32 bytes. Decoded bytes are wiped on each way
 * out, whether they became a SecretKey or were refused for their length.
 */
#include "sync/sync_key.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/credential_entries.h"
#include "runtime/base64.h"
#include "runtime/secret_text.h"
#include "runtime/utf8.h"

namespace tarvix::sync {

namespace {

// The key held by `bytes`, which must be 32 long; `bytes` is wiped.
SecretKey take_key(std::vector<unsigned char>& bytes) {
  // A span of fixed length does not check the vector's size, so callers must compare it with
  // kSyncKeyBytes first; a shorter vector would be read past its end.
  SecretKey key(std::span<const unsigned char, kSyncKeyBytes>(bytes.data(), kSyncKeyBytes));
  // sodium_memzero is used because a compiler may drop a plain memset of memory that is not read
  // again.
  sodium_memzero(bytes.data(), bytes.size());
  return key;
}

// Wipes the decoded bytes of a rejected key text.
void wipe(std::vector<unsigned char>& bytes) {
  sodium_memzero(bytes.data(), bytes.size());
}

}  // namespace

std::string sync_key_account(AppState& state) {
  return platform::sync_key_account(current_user_id(state));
}

Result<std::optional<std::string>> load_sync_key_text(AppState& state,
                                                      platform::CredentialStore& store) {
  const std::string account = sync_key_account(state);
  auto own = store.get_secret(platform::kSyncService, account);
  if (own) return std::optional<std::string>(std::move(own).value());
  // Only a missing entry leads on to the legacy account. If other errors did too, a passing fault
  // of the store could put the legacy key in place of the user's own.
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
  // The 32 bytes become 44 characters: ten groups of three give 40, and the last two bytes give
  // four more with padding. The text is itself the secret, so the caller has to guard it.
  std::string text = base64_encode(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

}  // namespace tarvix::sync
