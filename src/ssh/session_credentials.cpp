/*
 * Selects the secrets to read by the host's auth type and wipes them when the credentials are
 * destroyed. An auth type other than "password" or "key" gets no secrets, only the user name, type
 * and key path.
 */
#include "ssh/session_credentials.h"

#include "platform/credential_entries.h"
#include "records/host.h"
#include "runtime/secret_text.h"

namespace tarvix::ssh {

namespace {

// Copies the secret straight into `field`; one that cannot be read leaves it empty.
void read_into(std::optional<std::string>& field, platform::CredentialStore& store,
               const std::string& service, const std::string& account) {
  if (auto secret = platform::read_secret(store, service, account)) field.emplace(secret->str());
}

}  // namespace

SshCredentials::~SshCredentials() {
  wipe(password);
  wipe(private_key);
  wipe(passphrase);
}

SshCredentials resolve_credentials(const records::Host& host, platform::CredentialStore& store) {
  SshCredentials c;
  c.username = host.username;
  c.auth_type = host.auth_type;
  c.key_path = host.key_path;
  if (host.auth_type == "password") {
    read_into(c.password, store, platform::kHostService, host.id);
  } else if (host.auth_type == "key") {
    // A stored key has its passphrase and text filed under the key's own id, so hosts naming the
    // same key share them; a key file's passphrase is filed per host.
    if (host.key_id) {
      read_into(c.passphrase, store, platform::kKeyPassphraseService, *host.key_id);
      read_into(c.private_key, store, platform::kKeyTextService, *host.key_id);
    } else {
      read_into(c.passphrase, store, platform::kHostService,
                platform::key_file_passphrase_account(host.id));
    }
  }
  return c;
}

}  // namespace tarvix::ssh
