#include "commands/sessions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult connect_ssh(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hostId, ctx.args.get<std::string>("hostId"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("connect_ssh");
}

CommandResult disconnect_ssh(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  return not_implemented("disconnect_ssh");
}

CommandResult send_terminal_input(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto data, ctx.args.get<std::vector<std::uint8_t>>("data"));
  return not_implemented("send_terminal_input");
}

CommandResult resize_terminal(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto cols, ctx.args.get<std::uint16_t>("cols"));
  TRY_ASSIGN([[maybe_unused]] auto rows, ctx.args.get<std::uint16_t>("rows"));
  return not_implemented("resize_terminal");
}

CommandResult exec_ssh_command(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto sessionId, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN([[maybe_unused]] auto command, ctx.args.get<std::string>("command"));
  return not_implemented("exec_ssh_command");
}

CommandResult respond_host_key_verification(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto requestId, ctx.args.get<std::string>("requestId"));
  TRY_ASSIGN([[maybe_unused]] auto trust, ctx.args.get<bool>("trust"));
  return not_implemented("respond_host_key_verification");
}

}  // namespace tarvix::commands
