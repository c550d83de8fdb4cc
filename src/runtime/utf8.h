// UTF-8: reading one sequence, strict checking with the decoder's error texts, trimming
// Unicode white space and lower-casing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvix {

// How the bytes from one position read as a UTF-8 sequence. Overlong forms, surrogates and
// code points above U+10FFFF are invalid.
struct Utf8Sequence {
  enum class Kind { Valid, Invalid, Incomplete };
  Kind kind;
  // Valid: the sequence's length. Invalid: the bytes before the one that breaks it (1 for a
  // byte that cannot start a sequence). Incomplete: the bytes left.
  std::size_t length;
  char32_t code_point;  // Valid only
};

// The sequence that starts at `at`, which must lie inside `bytes`.
Utf8Sequence read_utf8_sequence(std::string_view bytes, std::size_t at);

// Empty when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from
// index {i}" or "incomplete utf-8 byte sequence from index {i}" for the first problem.
std::optional<std::string> utf8_error(std::string_view bytes);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without the white space at its start and end; bytes that are not valid UTF-8 are
// never white space.
std::string_view trim_white_space(std::string_view text);

// `text` with every code point replaced by its full Unicode lower-case mapping, which does not
// depend on the locale (U+0130 becomes "i" and U+0307); a capital sigma always becomes the
// sigma of a word's middle. Bytes that are not valid UTF-8 stay as they are.
std::string unicode_lower_case(std::string_view text);

}  // namespace tarvix
