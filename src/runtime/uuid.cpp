/*
 * Takes 16 random bytes from libsodium, overwrites the version and variant bits, and writes the
 * bytes out as hex pairs with hyphens.
 */
#include "runtime/uuid.h"

#include <sodium.h>

#include <cstdint>

namespace tarvix {

std::string new_uuid_v4() {
  static const int ready = sodium_init();
  (void)ready;
  std::uint8_t b[16];
  randombytes_buf(b, sizeof b);
  // The low nibble stays random and the high one becomes 4: 0xAB turns into 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // The top two bits become 10, so this byte's first digit is 8, 9, a or b.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace tarvix
