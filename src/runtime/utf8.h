// Strict UTF-8 checking with the decoder's error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvix {

// Empty when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from
// index {i}" or "incomplete utf-8 byte sequence from index {i}" for the first problem.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace tarvix
