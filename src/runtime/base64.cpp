/*
 * Encodes and decodes base64 through libsodium, with a checker of its own in front of the padded
 * decoder. libsodium tells only that a text is bad, so base64_decode first runs check_canonical,
 * which finds the fault and words the error, and then lets base64_decode_as produce the bytes.
 * Callers of base64_decode_as get no reason, just an empty optional.
 */
#include "runtime/base64.h"

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvix {

namespace {

constexpr char kPad = '=';

int sodium_variant(Base64Form form) {
  switch (form) {
    case Base64Form::Padded:
      return sodium_base64_VARIANT_ORIGINAL;
    case Base64Form::Unpadded:
      return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    case Base64Form::UrlSafeUnpadded:
      return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  }
  return sodium_base64_VARIANT_ORIGINAL;
}

// The 6-bit value of a symbol of the standard alphabet.
std::optional<std::uint8_t> symbol_value(unsigned char c) {
  // The alphabet runs A-Z, a-z, 0-9, so lower case starts at 26 and digits at 52: 'c' gives 28,
  // '1' gives 53.
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return std::nullopt;
}

Error invalid_symbol(std::size_t offset, unsigned char c) {
  // The byte is printed as its decimal code: '!' appears as 33.
  return fail("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".");
}

// Checks that `text` is canonical padded base64 and names the first fault. The last quad is
// looked at on its own, since only it may hold padding; a stray character at the very end of
// a text one symbol too long is reported before anything else.
Status check_canonical(std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t rem = n % 4;
  // "QUJD!" has five characters, so it yields "Invalid symbol 33, offset 4." here, while "QUJDR"
  // goes on to the length error below.
  if (rem == 1) {
    const auto last = static_cast<unsigned char>(text[n - 1]);
    if (last != kPad && !symbol_value(last)) return invalid_symbol(n - 1, last);
  }
  std::size_t body = n - rem;
  // A length divisible by 4 still leaves its last quad for the loop below: 8 characters give body
  // 4, and so do 6. The tail thus has at most four characters, which is what morsels can hold.
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  for (std::size_t i = 0; i < body; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!symbol_value(c)) return invalid_symbol(i, c);
  }

  std::uint8_t morsels[4] = {0, 0, 0, 0};
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t in_quad = i - body;
    if (c == kPad) {
      // One symbol carries 6 bits, less than a byte, so padding can start at the third place of
      // the quad at the earliest.
      if (in_quad < 2) return invalid_symbol(i, c);
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    // A character after padding puts the blame on the first "=": "QQ=Q" reports offset 2.
    if (pads > 0) return invalid_symbol(first_pad, kPad);
    auto v = symbol_value(c);
    if (!v) return invalid_symbol(i, c);
    last_symbol = c;
    morsels[symbols++] = *v;
  }
  if (n > 0 && symbols < 2) return fail("Invalid input length: " + std::to_string(body + symbols));
  if ((pads + symbols) % 4 != 0) return fail("Invalid padding");

  // Bits of the last symbol beyond the data must be zero.
  const std::uint32_t packed = (std::uint32_t{morsels[0]} << 26) |
                               (std::uint32_t{morsels[1]} << 20) |
                               (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  const std::size_t data_bytes = symbols * 6 / 8;
  // "QQ==" has two symbols of value 16, hence one data byte and the mask 0x00FFFFFF; packed is
  // 0x41000000 and passes. "QR==" packs to 0x41100000 and fails with "Invalid last symbol 82,
  // offset 1."
  const std::uint32_t spare = ~std::uint32_t{0} >> (data_bytes * 8);
  if (symbols > 0 && (packed & spare) != 0) {
    return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                std::to_string(body + symbols - 1) + ".");
  }
  return {};
}

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes, Base64Form form) {
  if (bytes.empty()) return {};
  const int variant = sodium_variant(form);
  // The length from libsodium includes the terminating NUL: 3 bytes ask for 5 characters, and 4
  // remain after the resize.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(std::char_traits<char>::length(out.c_str()));  // up to the terminating NUL
  return out;
}

Result<std::vector<unsigned char>> base64_decode(std::string_view text) {
  TRY_STATUS(check_canonical(text));
  if (text.empty()) return std::vector<unsigned char>();
  auto out = base64_decode_as(text, Base64Form::Padded);
  if (!out) return fail("Invalid padding");
  return std::move(*out);
}

std::optional<std::vector<unsigned char>> base64_decode_as(std::string_view text, Base64Form form) {
  // The extra 3 bytes cover an unpadded tail: 7 characters decode to 5 bytes, and 7 / 4 * 3 + 3
  // gives 6.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // With no ignore list and no end pointer, libsodium rejects a text that it cannot consume to its
  // end.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_variant(form)) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

}  // namespace tarvix
