/*
 * Logs an SSH session in with the one method auth_type names and turns libssh's return codes into
 * the program's errors. A key is loaded locally first, so an unreadable one ends the login before
 * it is offered to the server.
 */
#include "ssh/auth.h"

#include <iostream>
#include <variant>

#include "ssh/error_kinds.h"
#include "ssh/libssh_handles.h"
#include "ssh/private_key_text.h"

namespace tarvix::ssh {

namespace {

// An empty passphrase counts as none. The pointer borrows from the credentials and is valid only
// as long as they are unchanged.
const char* passphrase_of(const SshCredentials& c) {
  return c.passphrase && !c.passphrase->empty() ? c.passphrase->c_str() : nullptr;
}

// Why the stored key text could not be read, for the printed line.
const char* fault_reason(KeyTextFault fault) {
  switch (fault) {
    case KeyTextFault::NeedsPassphrase:
      return "it is protected by a passphrase and none is stored";
    case KeyTextFault::WrongPassphrase:
      return "the stored passphrase does not open it";
    case KeyTextFault::NotAKey:
      break;
  }
  return "its text is not a valid private key";
}

// The private key of the credentials: the stored text, else the key file (the empty path
// when there is none).
Result<KeyPtr> load_private_key(const SshCredentials& c) {
  // Stored text takes precedence, and a failure to read it does not fall back to the key file. The
  // reason is only printed; the caller gets the general error.
  if (c.private_key) {
    auto read = read_private_key_text(*c.private_key, c.passphrase);
    if (auto* key = std::get_if<KeyPtr>(&read)) return std::move(*key);
    std::cout << "[SSH] Failed to decode key from memory: "
              << fault_reason(std::get<KeyTextFault>(read)) << "\n";
    return fail(kNotYetAuthenticated);
  }
  const std::string path = c.key_path.value_or("");
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), passphrase_of(c), nullptr, nullptr, &key) !=
      SSH_OK) {
    return fail(kNotYetAuthenticated);
  }
  return KeyPtr(key);
}

// Any code other than success or SSH_AUTH_ERROR counts as a failed login, including a partial
// success. SSH_AUTH_ERROR gives libssh's own message only while the session is still connected.
Status auth_outcome(ssh_session session, int rc) {
  if (rc == SSH_AUTH_SUCCESS) return {};
  // A refusal, or a connection that ended before the answer.
  if (rc != SSH_AUTH_ERROR || !ssh_is_connected(session))
    return fail(ErrorKind::AuthenticationFailed, kAuthFailed);
  return libssh_error(session);
}

}  // namespace

std::string login_wait_text(const SshCredentials& c) {
  if (c.auth_type == "password") return "Waiting for the server to accept the password...";
  if (c.auth_type == "key") return "Waiting for the server to accept the key...";
  return "Waiting for the server to accept the login...";
}

Status authenticate(ssh_session session, const SshCredentials& c) {
  if (c.auth_type == "password") {
    // A missing password is sent as an empty one, leaving the decision to the server. The null
    // user name makes libssh use the one set on the session.
    const char* password = c.password ? c.password->c_str() : "";
    return auth_outcome(session, ssh_userauth_password(session, nullptr, password));
  }
  if (c.auth_type == "key") {
    TRY_ASSIGN(KeyPtr key, load_private_key(c));
    return auth_outcome(session, ssh_userauth_publickey(session, nullptr, key.get()));
  }
  if (c.auth_type == "agent")
    return fail(ErrorKind::NotSupported, "SSH agent authentication not yet supported");
  return outside_error("Unknown auth type: ", c.auth_type);
}

}  // namespace tarvix::ssh
