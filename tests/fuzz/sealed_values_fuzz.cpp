// The store's sealed values: any stored text is either opened or refused, and what is
// sealed opens to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/plugins/store_sealing.h"
#include "support/memory_credential_store.h"

namespace {

struct Sealing {
  tarvix::testing::MemoryCredentialStore secrets;
  tarvix::shell::ValueSealer sealer{secrets};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sealing* sealing = new Sealing;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)sealing->sealer.open(text);
  (void)sealing->sealer.open("sealed:v1:" + text);
  auto sealed = sealing->sealer.seal(text);
  if (!sealed) std::abort();
  auto opened = sealing->sealer.open(*sealed);
  if (!opened || *opened != text) std::abort();
  return 0;
}
