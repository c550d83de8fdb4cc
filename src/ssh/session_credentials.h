// What a session authenticates with, gathered from a host and the credential store.
#pragma once

#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace tarvix::records {
struct Host;
}

namespace tarvix::ssh {

// Never written to the database, a log line or the page. Every copy wipes its secrets
// when it goes away (copies stand in for moves, so a moved-from one is wiped too).
struct SshCredentials {
  ~SshCredentials();

  std::string username;
  std::string auth_type;
  std::optional<std::string> password;
  std::optional<std::string> key_path;
  std::optional<std::string> private_key;
  std::optional<std::string> passphrase;
};

// The host's user name, auth type and key path, and the secrets its auth type needs;
// a secret that cannot be read stays empty. Never fails.
SshCredentials resolve_credentials(const records::Host& host, platform::CredentialStore& store);

}  // namespace tarvix::ssh
