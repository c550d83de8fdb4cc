// The answer to one call of the page, as the bridge script reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/call.h"

namespace tarvix::shell::gtk {

// {"ok":true,"value":…} with the answer's JSON, or {"ok":false,"error":"…"}; with `more`, a
// successful answer is one part of an answer in pages and names the id its next part is
// asked by: {"ok":true,"value":[…],"more":7}. The answer may carry a secret (a sync key):
// its text is wiped once copied, and the reply is written in one allocation, so that no copy
// of it is left in freed memory.
std::string reply_text(CommandResult result, std::optional<std::uint64_t> more = std::nullopt);

}  // namespace tarvix::shell::gtk
