// One-off remote commands, each on a channel of its own beside the shell.
#pragma once

#include <libssh/libssh.h>

#include <string>

#include "runtime/result.h"

namespace tarvix::ssh {

// Runs `command` and answers its standard output and standard error, in arrival order,
// as one text; the exit status plays no part. Waits, pumping `event`, until the command's
// end-of-file or the end of its channel.
Result<std::string> run_remote_command(ssh_session session, ssh_event event,
                                       const std::string& command);

}  // namespace tarvix::ssh
