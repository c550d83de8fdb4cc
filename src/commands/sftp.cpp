#include "commands/sftp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult sftp_list(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto path, ctx.args.get<std::string>("path"));
  return not_implemented("sftp_list");
}

CommandResult sftp_mkdir(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto path, ctx.args.get<std::string>("path"));
  return not_implemented("sftp_mkdir");
}

CommandResult sftp_delete_file(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto path, ctx.args.get<std::string>("path"));
  return not_implemented("sftp_delete_file");
}

CommandResult sftp_delete_dir(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto path, ctx.args.get<std::string>("path"));
  return not_implemented("sftp_delete_dir");
}

CommandResult sftp_rename(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto old, ctx.args.get<std::string>("old"));
  TRY_ASSIGN([[maybe_unused]] auto new_path, ctx.args.get<std::string>("new"));
  return not_implemented("sftp_rename");
}

CommandResult sftp_upload_file(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto local, ctx.args.get<std::string>("local"));
  TRY_ASSIGN([[maybe_unused]] auto remote, ctx.args.get<std::string>("remote"));
  return not_implemented("sftp_upload_file");
}

CommandResult sftp_download_file(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto remote, ctx.args.get<std::string>("remote"));
  TRY_ASSIGN([[maybe_unused]] auto local, ctx.args.get<std::string>("local"));
  return not_implemented("sftp_download_file");
}

CommandResult sftp_read_file(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto remote, ctx.args.get<std::string>("remote"));
  return not_implemented("sftp_read_file");
}

CommandResult sftp_write_file(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto remote, ctx.args.get<std::string>("remote"));
  TRY_ASSIGN([[maybe_unused]] auto content, ctx.args.get<std::string>("content"));
  return not_implemented("sftp_write_file");
}

}  // namespace tarvix::commands
