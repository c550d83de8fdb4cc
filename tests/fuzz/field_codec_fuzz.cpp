// The sync key's texts and the "enc:v1:" field codec on any text: base64 decodes only
// canonical text (which encodes back to itself), a key parses or is refused, a field opens
// or is refused, and a sealed text opens to what was sealed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/base64.h"
#include "runtime/utf8.h"
#include "sync/field_codec.h"
#include "sync/sync_key.h"

namespace {

using namespace tarvix::sync;
using tarvix::base64_decode;
using tarvix::base64_encode;
using tarvix::trim_white_space;

const SecretKey& fixed_key() {
  static const SecretKey key = [] {
    std::array<unsigned char, kSyncKeyBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    return SecretKey(bytes);
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto bytes = base64_decode(text); bytes && base64_encode(*bytes) != text) std::abort();
  (void)parse_sync_key(text);
  const std::string_view trimmed = trim_white_space(text);
  if (trim_white_space(trimmed) != trimmed) std::abort();

  (void)decrypt_field(text, fixed_key());
  const auto colon = text.find(':');
  if (colon != std::string_view::npos) {
    (void)decrypt_value(text.substr(colon + 1), text.substr(0, colon), fixed_key());
  }

  auto sealed = encrypt_field(text, fixed_key());
  if (!sealed) std::abort();
  auto opened = decrypt_field(*sealed, fixed_key());
  const bool plain = !is_encrypted_field(text) && !tarvix::utf8_error(text);
  if (plain && (!opened || *opened != text)) std::abort();
  return 0;
}
