/*
 * Builds the login data for a host: plain fields are copied from the record, and the secrets are
 * read from the store under accounts that depend on the auth type. An auth type other than
 * "password" or "key" reads nothing from the store.
 */
#include "platform/session_credentials.h"

#include "platform/credential_entries.h"
#include "records/host.h"

namespace tarvix::platform {

namespace {

std::optional<std::string> read_secret(CredentialStore& store, const std::string& service,
                                       const std::string& account) {
  auto secret = store.get_secret(service, account);
  // The store's error is dropped here, so the caller sees a failed read as an absent secret.
  if (!secret) return std::nullopt;
  return std::move(secret).value();
}

}  // namespace

SshCredentials resolve_credentials(const records::Host& host, CredentialStore& store) {
  SshCredentials c;
  c.username = host.username;
  c.auth_type = host.auth_type;
  c.key_path = host.key_path;
  if (host.auth_type == "password") {
    c.password = read_secret(store, kHostService, host.id);
  } else if (host.auth_type == "key") {
    // A key id takes its secrets by that id, so hosts with the same key share them; otherwise the
    // passphrase belongs to the host.
    if (host.key_id) {
      c.passphrase = read_secret(store, kKeyPassphraseService, *host.key_id);
      c.private_key = read_secret(store, kKeyTextService, *host.key_id);
    } else {
      c.passphrase = read_secret(store, kHostService, key_file_passphrase_account(host.id));
    }
  }
  return c;
}

}  // namespace tarvix::platform
