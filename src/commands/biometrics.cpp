#include "commands/biometrics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::commands {

CommandResult authenticate_biometrics_desktop(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto reason, ctx.args.get<std::string>("reason"));
  return not_implemented("authenticate_biometrics_desktop");
}

}  // namespace tarvix::commands
