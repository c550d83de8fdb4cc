#include "commands/groups.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult get_groups_tree(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("get_groups_tree");
}

CommandResult create_group(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN([[maybe_unused]] auto parentId, ctx.args.get<std::optional<std::string>>("parentId"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("create_group");
}

CommandResult update_group(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto name, ctx.args.get<std::string>("name"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("update_group");
}

CommandResult delete_group(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("delete_group");
}

CommandResult move_group(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto newParentId, ctx.args.get<std::optional<std::string>>("newParentId"));
  TRY_ASSIGN([[maybe_unused]] auto newIndex, ctx.args.get<std::int32_t>("newIndex"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("move_group");
}

}  // namespace tarvix::commands
