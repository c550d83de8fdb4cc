#include "commands/biometrics.h"

#include <string>

namespace tarvix::commands {

CommandResult authenticate_biometrics_desktop(CommandContext& ctx) {
  // The reason is shown by the platforms that have a biometric check; this one has none.
  TRY_ASSIGN([[maybe_unused]] auto reason, ctx.args.get<std::string>("reason"));
  return fail("Desktop biometric authentication is only supported on macOS.");
}

}  // namespace tarvix::commands
