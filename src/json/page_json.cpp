#include "json/page_json.h"

#include <cstdint>
#include <optional>
#include <string>

#include "json/each_string.h"
#include "runtime/secret_text.h"

namespace tarvix::json {

namespace {

// The JSON reader refuses lone surrogates and bytes that are not UTF-8, so each lone
// surrogate of a byte is first rewritten as the noncharacter U+FDD0 followed by U+0080 to
// U+00FF, and a U+FDD0 the text holds itself as two of them; once read, the strings are
// turned back. The noncharacter is one Unicode keeps for such use inside a program.
constexpr std::string_view kMark = "\xEF\xB7\x90";  // U+FDD0 in UTF-8

std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return v;
}

bool is_high_surrogate(std::uint32_t v) {
  return v >= 0xD800 && v <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t v) {
  return v >= 0xDC00 && v <= 0xDFFF;
}

// Whether `text` may hold an escape of a low surrogate, so that it needs the full look.
bool may_hold_low_surrogate(std::string_view text) {
  for (auto at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
    if (at + 3 < text.size() && (text[at + 2] | 0x20) == 'd' && (text[at + 3] | 0x20) == 'c') {
      return true;
    }
  }
  return false;
}

// Gives `text` to `put` piece by piece with the bytes' surrogates and its own U+FDD0
// rewritten; whether it held a surrogate of a byte.
template <class Put>
bool rewrite(std::string_view text, Put put) {
  static const char* hex = "0123456789abcdef";
  bool marked = false;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::size_t taken = 1;
    if (!in_string || c == '"') {
      if (c == '"') in_string = !in_string;
      put(text.substr(i, 1));
    } else if (text.compare(i, kMark.size(), kMark) == 0) {
      put("\\ufdd0\\ufdd0");
      taken = kMark.size();
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      const auto v = hex4(text, i + 2);
      const auto next = v && text.compare(i + 6, 2, "\\u") == 0 ? hex4(text, i + 8) : std::nullopt;
      if (v && is_high_surrogate(*v) && next && is_low_surrogate(*next)) {
        taken = 12;
        put(text.substr(i, taken));
      } else if (v && *v >= 0xDC80 && *v <= 0xDCFF) {
        const char byte[] = {hex[(*v >> 4) & 0xF], hex[*v & 0xF]};
        put("\\ufdd0\\u00");
        put(std::string_view(byte, 2));
        marked = true;
        taken = 6;
      } else if (v && *v == 0xFDD0) {
        put("\\ufdd0\\ufdd0");
        taken = 6;
      } else {
        taken = 2;
        put(text.substr(i, taken));
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      taken = 2;
      put(text.substr(i, taken));
    } else {
      put(text.substr(i, 1));
    }
    i += taken;
  }
  return marked;
}

// `text` rewritten for the reader; empty when it holds no surrogate of a byte, so it is read
// as it is. The rewritten text is made at its full size at once: it may hold secrets, and a
// text that grows leaves copies in freed memory.
std::optional<std::string> with_marks(std::string_view text) {
  if (!may_hold_low_surrogate(text)) return std::nullopt;
  std::size_t size = 0;
  if (!rewrite(text, [&](std::string_view piece) { size += piece.size(); })) return std::nullopt;
  std::string out;
  out.reserve(size);
  rewrite(text, [&](std::string_view piece) { out.append(piece); });
  return out;
}

// A read string turned back: U+FDD0 U+FDD0 is U+FDD0, U+FDD0 and U+0080 to U+00FF the byte.
void unmark(std::string& s) {
  if (s.find(kMark) == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, kMark.size(), kMark) != 0) {
      out += s[i++];
      continue;
    }
    i += kMark.size();
    if (s.compare(i, kMark.size(), kMark) == 0) {
      out.append(kMark);
      i += kMark.size();
    } else if (i + 1 < s.size()) {
      // U+0080 to U+00FF: C2 80 to C3 BF.
      const auto lead = static_cast<unsigned char>(s[i]);
      const auto trail = static_cast<unsigned char>(s[i + 1]);
      out += static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F));
      i += 2;
    }
  }
  wipe(s);
  s = std::move(out);
}

}  // namespace

Value parse_page_json(std::string_view text) {
  auto marked = with_marks(text);
  if (!marked) return Value::parse(text, nullptr, false);
  Value value = Value::parse(*marked, nullptr, false);
  wipe(*marked);
  if (!value.is_discarded()) each_string(value, unmark);
  return value;
}

}  // namespace tarvix::json
