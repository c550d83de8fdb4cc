// The session supervisor: runs the session attempt after attempt and decides, from how
// each attempt ended, whether to try again.
#pragma once

#include <string>

#include "ssh/session.h"

namespace tarvix::ssh {

// Runs the session until the user closes it or it gives up; then releases the channels
// and the tunnel. Reports every status change that is not the run's own.
void session_supervisor(SessionStart start);

// True when the error names a cause that a retry cannot cure.
bool is_final_error(const std::string& error);

}  // namespace tarvix::ssh
