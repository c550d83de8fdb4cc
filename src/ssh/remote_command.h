// One-off remote commands, each on a channel of its own beside the shell.
#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/result.h"

namespace tarvix::ssh {

// A command's output is kept whole in memory until the command ends, so it is bounded.
inline constexpr std::size_t kMaxCommandOutput = 8 * 1024 * 1024;
inline constexpr const char* kCommandOutputTooLarge = "Command output exceeds the 8 MiB limit";

// Runs `command` and answers its standard output and standard error, in arrival order,
// as one text; the exit status plays no part. Opening the command's channel and starting it
// do not block the session: until the server has answered, and then until the command's
// end-of-file or the end of its channel, the session is served with `serve_session` (it
// answers whether it found work) and `event` is polled only when it found none. After the
// end-of-file it is served so until the server closes the channel too (the command has
// exited), for at most two seconds, before the channel is released. Output
// beyond kMaxCommandOutput ends the wait with kCommandOutputTooLarge and closes the
// command's channel. When `stopped` answers true meanwhile (the user closed the session, or
// its server changed its key), the command is sent SIGTERM, its channel is closed and the
// answer is "channel closed"; `event` wakes the wait for that.
Result<std::string> run_remote_command(ssh_session session, ssh_event event,
                                       const std::string& command,
                                       const std::function<bool()>& stopped,
                                       const std::function<bool()>& serve_session);

}  // namespace tarvix::ssh
