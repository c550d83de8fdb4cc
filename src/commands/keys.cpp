#include "commands/keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult get_ssh_keys(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("get_ssh_keys");
}

CommandResult create_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto data, ctx.args.raw("data"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("create_ssh_key");
}

CommandResult update_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto data, ctx.args.raw("data"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("update_ssh_key");
}

CommandResult delete_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN([[maybe_unused]] auto pool, get_db_pool(ctx.state));
  return not_implemented("delete_ssh_key");
}

}  // namespace tarvix::commands
