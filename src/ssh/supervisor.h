// The session supervisor: runs the session attempt after attempt and decides, from how
// each attempt ended, whether to try again.
#pragma once

#include "runtime/result.h"
#include "ssh/session.h"

namespace tarvix::ssh {

// Runs the session until the user closes it or it gives up; then releases the channels
// and the tunnel. Reports every status change that is not the run's own.
void session_supervisor(SessionStart start);

// False for the kinds of error that name a cause a retry cannot cure.
bool retry_can_cure(ErrorKind kind);

}  // namespace tarvix::ssh
