/*
 * Decodes UTF-8 one sequence at a time; checking, trimming and lower-casing all rest on
 * read_utf8_sequence and use the length it returns to find sequence boundaries. No state is kept
 * between calls. The loops call the decoder only while bytes remain, because it reads the first
 * byte without a bounds check.
 */
#include "runtime/utf8.h"

#include <glib.h>

#include <cstdint>

namespace tarvix {

namespace {

bool continuation(std::uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// The allowed range of the byte after a lead byte (excludes overlong forms and surrogates).
bool second_ok(std::uint8_t lead, std::uint8_t b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  // 0xF4 0x90 would already encode U+110000, past the last code point.
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return continuation(b);
}

// Gives 0 for a byte that cannot start a sequence: continuation bytes, 0xC0 and 0xC1 (overlong
// forms only), and anything above 0xF4.
std::size_t width(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

Utf8Sequence read_utf8_sequence(std::string_view bytes, std::size_t at) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
  const std::size_t left = bytes.size() - at;
  const std::size_t w = width(b[0]);
  if (w == 0) return {Utf8Sequence::Kind::Invalid, 1, 0};
  // The mask keeps the lead's payload bits, 0x0F for w = 3. E2 82 AC gives 0x2, then 0x82, then
  // 0x20AC.
  char32_t c = w == 1 ? b[0] : b[0] & (0x7F >> w);
  for (std::size_t k = 1; k < w; ++k) {
    if (k >= left) return {Utf8Sequence::Kind::Incomplete, left, 0};
    if (!(k == 1 ? second_ok(b[0], b[1]) : continuation(b[k]))) {
      // k counts the good bytes before the bad one: E2 82 41 yields 2, so a caller that skips them
      // resumes at 0x41.
      return {Utf8Sequence::Kind::Invalid, k, 0};
    }
    c = (c << 6) | (b[k] & 0x3F);
  }
  return {Utf8Sequence::Kind::Valid, w, c};
}

std::optional<std::string> utf8_error(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence seq = read_utf8_sequence(text, i);
    switch (seq.kind) {
      case Utf8Sequence::Kind::Valid:
        i += seq.length;
        break;
      case Utf8Sequence::Kind::Invalid:
        return "invalid utf-8 sequence of " + std::to_string(seq.length) + " bytes from index " +
               std::to_string(i);
      case Utf8Sequence::Kind::Incomplete:
        return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    }
  }
  return std::nullopt;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // The sequence must end exactly at `end`: for 20 80 the space is one byte long, not two, so the
  // stray 0x80 stops the trimming.
  auto white_at = [&](std::size_t at, std::size_t end) {
    const Utf8Sequence seq = read_utf8_sequence(text, at);
    return seq.kind == Utf8Sequence::Kind::Valid && at + seq.length == end &&
           is_white_space(seq.code_point);
  };
  while (!text.empty()) {
    const Utf8Sequence seq = read_utf8_sequence(text, 0);
    if (seq.kind != Utf8Sequence::Kind::Valid || !is_white_space(seq.code_point)) break;
    text.remove_prefix(seq.length);
  }
  while (!text.empty()) {
    // Back to the start of the last sequence: at most three continuation bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           continuation(static_cast<std::uint8_t>(text[start]))) {
      --start;
    }
    if (!white_at(start, text.size())) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string unicode_lower_case(std::string_view text) {
  constexpr char32_t kCapitalIWithDot = 0x130;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence seq = read_utf8_sequence(text, at);
    if (seq.kind != Utf8Sequence::Kind::Valid) {
      // A step of at least one byte keeps the loop moving forward.
      const std::size_t bad = seq.length == 0 ? 1 : seq.length;
      out.append(text.substr(at, bad));
      at += bad;
      continue;
    }
    at += seq.length;
    if (seq.code_point < 0x80) {
      out += static_cast<char>(g_ascii_tolower(static_cast<char>(seq.code_point)));
      continue;
    }
    // The one mapping to more than one code point that holds in every locale.
    if (seq.code_point == kCapitalIWithDot) {
      out += "i\xCC\x87";
      continue;
    }
    char bytes[6];
    // GLib writes up to six bytes without a terminator, so the returned count sets how much is
    // appended.
    const gint n = g_unichar_to_utf8(g_unichar_tolower(seq.code_point), bytes);
    out.append(bytes, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace tarvix
