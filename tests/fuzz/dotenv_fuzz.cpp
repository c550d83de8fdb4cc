// The .env reader on any text: it stops where it must, and what it sets stays within the
// expansion limit however the values refer to each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dotenv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read =
      tarvix::platform::read_dotenv(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t total = 0;
  for (const auto& [key, value] : read.variables) {
    if (key.empty()) std::abort();
    total += value.size();
  }
  if (total > tarvix::platform::kMaxDotenvExpansion) std::abort();
  return 0;
}
