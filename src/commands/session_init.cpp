#include "commands/session_init.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult initialize_user_session(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto userId, ctx.args.get<std::string>("userId"));
  return not_implemented("initialize_user_session");
}

CommandResult clear_user_session(CommandContext& ctx) {
  (void)ctx;
  return not_implemented("clear_user_session");
}

}  // namespace tarvix::commands
