/*
 * Overwrites the whole capacity, since earlier, longer contents may linger past size().
 */
#include "runtime/secret_text.h"

#include <sodium.h>

namespace tarvix {

void wipe(std::string& text) {
  sodium_memzero(text.data(), text.capacity());
  text.clear();
}

void wipe(std::optional<std::string>& text) {
  if (text) wipe(*text);
}

}  // namespace tarvix
