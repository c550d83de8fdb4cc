// The current user's sync key in the credential store: service "tarvix_sync", account
// "global_sync_key:<user id>", value the 32 key bytes as padded base64. A key found only
// under the older account "global_sync_key" is copied to the user's account on first read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/state.h"
#include "platform/credential_store.h"
#include "runtime/result.h"
#include "sync/field_codec.h"

namespace tarvix::sync {

// "global_sync_key:" followed by the current user's id.
std::string sync_key_account(AppState& state);

// The stored key text exactly as stored, or nothing when neither the user's entry nor the
// legacy entry exists. Any other failure of the store is answered with its text, so that a
// store that cannot be read is never taken for a missing key.
Result<std::optional<std::string>> load_sync_key_text(AppState& state,
                                                      platform::CredentialStore& store);

// Writes `text` as the current user's key, replacing any earlier one; the store's error text
// on failure.
Status store_sync_key_text(AppState& state, platform::CredentialStore& store,
                           const std::string& text);

// The stored key as it stands: "Sync key not configured", "Invalid sync key base64: {}" or
// "Invalid sync key length" when it is missing or damaged.
Result<SecretKey> load_sync_key(AppState& state, platform::CredentialStore& store);

// The key of a text with white space trimmed at both ends: "Invalid base64 in sync key: {}"
// or "Invalid sync key length: expected 32 bytes, got {}" when it is not one.
Result<SecretKey> parse_sync_key(std::string_view text);

// A new random key in its text form.
std::string new_sync_key_text();

}  // namespace tarvix::sync
