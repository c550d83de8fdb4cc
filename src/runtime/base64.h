// Base64 in the forms the program meets: standard (alphabet A-Z a-z 0-9 + /) with or
// without "=" padding, and the URL-safe alphabet without padding.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace tarvix {

enum class Base64Form { Padded, Unpadded, UrlSafeUnpadded };

// The base64 of `bytes` in `form` (padded standard by default).
std::string base64_encode(std::span<const unsigned char> bytes,
                          Base64Form form = Base64Form::Padded);

// The bytes of canonical padded base64 text (the empty text gives no bytes). A fault is
// answered with one of "Invalid symbol {byte}, offset {pos}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {pos}." or "Invalid padding".
Result<std::vector<unsigned char>> base64_decode(std::string_view text);

// The bytes of canonical base64 text in `form`, or nothing when it is not such text.
std::optional<std::vector<unsigned char>> base64_decode_as(std::string_view text, Base64Form form);

}  // namespace tarvix
