// The credential-store entries the program keeps: services and account names.
#pragma once

#include <string>

#include "runtime/joined.h"

namespace tarvix::platform {

// Host passwords (account: host id) and key-file passphrases (account: host id + "_passphrase").
inline constexpr const char* kHostService = "tarvix";
// Private key texts of the key records (account: key id).
inline constexpr const char* kKeyTextService = "tarvix_keys";
// Passphrases of the key records (account: key id).
inline constexpr const char* kKeyPassphraseService = "tarvix_key_passphrases";
// The sync key (account: sync_key_account(user id); older entries: kLegacySyncKeyAccount).
inline constexpr const char* kSyncService = "tarvix_sync";
inline constexpr const char* kLegacySyncKeyAccount = "global_sync_key";

// The account of the passphrase of the key file a host names by its key path.
inline std::string key_file_passphrase_account(const std::string& host_id) {
  return host_id + "_passphrase";
}

// The per-user account of the sync key.
inline std::string sync_key_account(const std::string& user_id) {
  return joined({kLegacySyncKeyAccount, ":", user_id});
}

}  // namespace tarvix::platform
