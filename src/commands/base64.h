// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding) that decodes canonical text only
// and names the first fault it finds.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace tarvix::commands {

// The padded standard base64 of `bytes`.
std::string base64_encode(std::span<const unsigned char> bytes);

// The bytes of canonical padded base64 text (the empty text gives no bytes). A fault is
// answered with one of "Invalid symbol {byte}, offset {pos}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {pos}." or "Invalid padding".
Result<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace tarvix::commands
