// One attempt of a session: connect, check the host key, log in, open the shell and the
// SFTP side, report "connected", then serve the session until it ends.
#pragma once

#include "runtime/result.h"
#include "ssh/session.h"

namespace tarvix::ssh {

enum class RunEnd { ClosedByUser, RemoteClosed };

// Runs one attempt; its error text when it fails before "connected".
Result<RunEnd> run_session(SessionStart& start);

// The pseudo-terminal type: TERM, or "xterm-256color" when it is unset or not UTF-8.
std::string terminal_type();

}  // namespace tarvix::ssh
