#include "ssh/auth.h"

#include <iostream>

#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

namespace {

const char* passphrase_of(const SshCredentials& c) {
  return c.passphrase && !c.passphrase->empty() ? c.passphrase->c_str() : nullptr;
}

// The private key of the credentials: the stored text, else the key file.
Result<KeyPtr> load_private_key(const SshCredentials& c) {
  ssh_key key = nullptr;
  if (c.private_key) {
    if (ssh_pki_import_privkey_base64(c.private_key->c_str(), passphrase_of(c), nullptr, nullptr,
                                      &key) != SSH_OK) {
      std::cout << "[SSH] Failed to decode key from memory: the key could not be decoded "
                   "(wrong passphrase or unsupported format)\n";
      return fail(kNotYetAuthenticated);
    }
    return KeyPtr(key);
  }
  const std::string path = c.key_path.value_or("");
  if (ssh_pki_import_privkey_file(path.c_str(), passphrase_of(c), nullptr, nullptr, &key) !=
      SSH_OK) {
    return fail(kNotYetAuthenticated);
  }
  return KeyPtr(key);
}

Status auth_outcome(ssh_session session, int rc) {
  if (rc == SSH_AUTH_SUCCESS) return {};
  // A refusal, or a connection that ended before the answer.
  if (rc != SSH_AUTH_ERROR || !ssh_is_connected(session)) return fail(kAuthFailed);
  return fail(error_text(session));
}

}  // namespace

Status authenticate(ssh_session session, const SshCredentials& c) {
  if (c.auth_type == "password") {
    const char* password = c.password ? c.password->c_str() : "";
    return auth_outcome(session, ssh_userauth_password(session, nullptr, password));
  }
  if (c.auth_type == "key") {
    TRY_ASSIGN(KeyPtr key, load_private_key(c));
    return auth_outcome(session, ssh_userauth_publickey(session, nullptr, key.get()));
  }
  if (c.auth_type == "agent") return fail("SSH agent authentication not yet supported");
  return fail("Unknown auth type: " + c.auth_type);
}

}  // namespace tarvix::ssh
