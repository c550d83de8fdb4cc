// Opening, driving and closing SSH sessions.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

// Handlers that work on a session id, except that connecting takes a host id and the host-key
// answer takes a request id.
CommandResult connect_ssh(CommandContext& ctx);
CommandResult disconnect_ssh(CommandContext& ctx);
CommandResult send_terminal_input(CommandContext& ctx);
CommandResult resize_terminal(CommandContext& ctx);
CommandResult exec_ssh_command(CommandContext& ctx);
CommandResult respond_host_key_verification(CommandContext& ctx);

}  // namespace tarvix::commands
