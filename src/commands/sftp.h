// Remote file commands inside a running session.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult sftp_list(CommandContext& ctx);
CommandResult sftp_mkdir(CommandContext& ctx);
CommandResult sftp_delete_file(CommandContext& ctx);
CommandResult sftp_delete_dir(CommandContext& ctx);
CommandResult sftp_rename(CommandContext& ctx);
CommandResult sftp_upload_file(CommandContext& ctx);
CommandResult sftp_download_file(CommandContext& ctx);
CommandResult sftp_read_file(CommandContext& ctx);
CommandResult sftp_write_file(CommandContext& ctx);

}  // namespace tarvix::commands
