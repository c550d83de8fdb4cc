// The desktop biometric check.
#pragma once

#include "commands/command.h"

namespace tarvix::commands {

CommandResult authenticate_biometrics_desktop(CommandContext& ctx);

}  // namespace tarvix::commands
