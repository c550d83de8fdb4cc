#include "commands/keyring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult has_credential(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hostId, ctx.args.get<std::string>("hostId"));
  return not_implemented("has_credential");
}

CommandResult store_credential(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hostId, ctx.args.get<std::string>("hostId"));
  TRY_ASSIGN([[maybe_unused]] auto credential, ctx.args.get<std::string>("credential"));
  return not_implemented("store_credential");
}

CommandResult delete_credential(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hostId, ctx.args.get<std::string>("hostId"));
  return not_implemented("delete_credential");
}

}  // namespace tarvix::commands
