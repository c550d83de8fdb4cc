// Logging in as the host's user by the host's authentication method.
#pragma once

#include <libssh/libssh.h>

#include "runtime/result.h"
#include "ssh/session_credentials.h"

namespace tarvix::ssh {

inline constexpr const char* kAuthFailed = "SSH authentication failed";
// A key that could not be read, from the stored text or the key file; retried like any
// failure that names no cause.
inline constexpr const char* kNotYetAuthenticated = "Not yet authenticated";

// What a session waits for while the server weighs its login, as the page shows it.
std::string login_wait_text(const SshCredentials& credentials);

// Tries exactly one method, chosen by the credentials' auth type (case-sensitive):
// "password", "key" (the stored key text, else the key file) or "agent" (not supported).
// No secret appears in an error text or a printed line.
Status authenticate(ssh_session session, const SshCredentials& credentials);

}  // namespace tarvix::ssh
