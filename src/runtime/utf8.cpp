#include "runtime/utf8.h"

#include <cstddef>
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
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  return continuation(b);
}

std::size_t width(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view text) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  auto invalid = [](std::size_t len, std::size_t at) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " +
           std::to_string(at);
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t w = width(b[i]);
    if (w == 0) return invalid(1, i);
    // Each further byte must continue the sequence; the length reported is the number
    // of bytes before the one that breaks it.
    for (std::size_t k = 1; k < w; ++k) {
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const bool ok = k == 1 ? second_ok(b[i], b[i + 1]) : continuation(b[i + k]);
      if (!ok) return invalid(k, i);
    }
    i += w;
  }
  return std::nullopt;
}

}  // namespace tarvix
