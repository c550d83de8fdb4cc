// Remote file commands inside a running session.
#pragma once

#include <span>

#include "commands/command.h"
#include "records/record_fields.h"
#include "sftp/request.h"

namespace tarvix::commands {

// The fields of a listing's entry as `sftp_list` answers it: JSON key and type of each.
std::span<const records::FieldSpec<sftp::SftpEntry>> sftp_entry_fields();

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
