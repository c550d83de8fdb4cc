// A compact JSON writer that keeps fields in the order they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvix::json {

class Writer {
 public:
  // Appends to `out`.
  explicit Writer(std::string& out) : out_(out) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The key of the next value inside an object.
  Writer& key(std::string_view k);

  Writer& string(std::string_view s);
  // A text that may hold bytes that are not UTF-8, as append_quoted_bytes writes it.
  Writer& byte_string(std::string_view s);
  Writer& optional_string(const std::optional<std::string>& s);
  Writer& integer(std::int64_t i);
  Writer& unsigned_integer(std::uint64_t u);
  Writer& boolean(bool b);
  Writer& null();
  // Already-written JSON text, inserted as one value.
  Writer& raw(std::string_view json_text);

 private:
  void before_value();
  std::string& out_;
  bool need_comma_ = false;
};

// A JSON string literal of `s`: quotes and backslashes escaped, \b \t \n \f \r short,
// other control characters as \u00xx, bytes that are not valid UTF-8 as U+FFFD.
std::string quote(std::string_view s);
void append_quoted(std::string& out, std::string_view s);

// Like append_quoted, but each byte that is not part of valid UTF-8 stands as the lone
// surrogate \udc80 to \udcff of its value, so a reader gets every byte back (read_page_json).
// Valid UTF-8 never reads as a surrogate, so no text of that form is ambiguous.
void append_quoted_bytes(std::string& out, std::string_view s);

// Appends the bytes as a JSON array of their decimal values, e.g. [27,255,0].
void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace tarvix::json
