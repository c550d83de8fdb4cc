#include "commands/crypto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult get_sync_key(CommandContext& ctx) {
  (void)ctx;
  return not_implemented("get_sync_key");
}

CommandResult set_sync_key(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto key, ctx.args.get<std::string>("key"));
  return not_implemented("set_sync_key");
}

CommandResult generate_sync_key(CommandContext& ctx) {
  (void)ctx;
  return not_implemented("generate_sync_key");
}

CommandResult prepare_hosts_for_sync(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hosts, ctx.args.raw("hosts"));
  return not_implemented("prepare_hosts_for_sync");
}

CommandResult decrypt_synced_hosts(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hosts, ctx.args.raw("hosts"));
  return not_implemented("decrypt_synced_hosts");
}

}  // namespace tarvix::commands
