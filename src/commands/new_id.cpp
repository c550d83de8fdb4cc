/*
 * Draws 16 random bytes with libsodium, sets the UUID version and variant bits in them and prints
 * them as text.
 */
#include "commands/new_id.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace tarvix::commands {

std::string new_uuid_v4() {
  // Returns 1 when the library is already initialised, so repeated calls are fine; a negative
  // result means failure.
  if (sodium_init() < 0) std::abort();
  std::array<std::uint8_t, 16> b;
  randombytes_buf(b.data(), b.size());
  // The high half of byte 6 becomes the version: 0xab turns into 0x4b.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  // The top two bits become binary 10: 0xff turns into 0xbf.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0f]);
  }
  return out;
}

}  // namespace tarvix::commands
