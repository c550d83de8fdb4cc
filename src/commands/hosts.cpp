#include "commands/hosts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult create_host(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto data, ctx.args.raw("data"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("create_host");
}

CommandResult update_host(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto data, ctx.args.raw("data"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("update_host");
}

CommandResult delete_host(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("delete_host");
}

CommandResult move_host(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto newGroupId, ctx.args.get<std::string>("newGroupId"));
  TRY_ASSIGN([[maybe_unused]] auto newIndex, ctx.args.get<std::int32_t>("newIndex"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("move_host");
}

}  // namespace tarvix::commands
