// Opening a session to a stored host: the biometric gate, the credentials, the optional
// tunnel, then the session itself.
#pragma once

#include <string>

#include "platform/credential_store.h"
#include "records/host.h"
#include "runtime/result.h"
#include "ssh/session.h"

namespace tarvix::ssh {

// Starts a session to the host and answers its SessionInfo as JSON, status "connecting".
// A failure leaves nothing behind: no entry in `sessions`, no event, no task, no process.
Result<std::string> connect_host(const SessionServices& services,
                                 platform::CredentialStore& secrets, const records::Host& host);

}  // namespace tarvix::ssh
