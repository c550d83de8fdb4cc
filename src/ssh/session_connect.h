// Opening a session to a stored host: the biometric gate, the credentials, the optional
// tunnel, then the session itself.
#pragma once

#include <string>

#include "platform/credential_store.h"
#include "records/host.h"
#include "runtime/result.h"
#include "ssh/session.h"

namespace tarvix::ssh {

// A session to a host, filed in `sessions` but not started yet.
struct NewSession {
  std::string info;    // its SessionInfo as JSON, status "connecting"
  SessionStart start;  // for start_session, once the info has been answered
};

// Makes a session to the host and files it. A failure leaves nothing behind: no entry in
// `sessions`, no event, no task, no process.
Result<NewSession> connect_host(const SessionServices& services, platform::CredentialStore& secrets,
                                const records::Host& host);

}  // namespace tarvix::ssh
