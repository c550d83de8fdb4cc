// Sealing and opening one text under the sync key with ChaCha20-Poly1305 (IETF: 12-byte
// nonce, no associated data), as two base64 texts or as one "enc:v1:" field.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace tarvix::sync {

inline constexpr std::size_t kSyncKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::string_view kFieldPrefix = "enc:v1:";

// 32 key bytes, overwritten with zeros when the object goes away.
class SecretKey {
 public:
  SecretKey() = default;
  explicit SecretKey(std::span<const unsigned char, kSyncKeyBytes> bytes);
  SecretKey(const SecretKey& other) = default;
  SecretKey& operator=(const SecretKey& other) = default;
  ~SecretKey();

  const unsigned char* data() const { return bytes_.data(); }
  std::span<const unsigned char, kSyncKeyBytes> bytes() const { return bytes_; }

 private:
  std::array<unsigned char, kSyncKeyBytes> bytes_{};
};

using Nonce = std::array<unsigned char, kNonceBytes>;
// Where the nonce of each sealing comes from; tests hand in fixed ones.
using NonceSource = std::function<Nonce()>;

// Fills `out` from the system's secure random source.
void fill_random(std::span<unsigned char> out);

// A fresh nonce from the system's secure random source.
Nonce random_nonce();

// One sealed text: base64 of ciphertext and tag, and base64 of its nonce.
struct SealedValue {
  std::string sealed;
  std::string nonce;
};

// Seals the UTF-8 bytes of `text` under a new nonce, or "Encryption error: {}".
Result<SealedValue> encrypt_value(std::string_view text, const SecretKey& key,
                                  const NonceSource& nonces = random_nonce);

// The text sealed in `sealed` under `nonce`, or the first fault: "Invalid ciphertext base64: {}",
// "Invalid nonce base64: {}", "Invalid nonce length: expected 12 bytes, got {}",
// "Decryption error: {}", "UTF-8 conversion error: {}".
Result<std::string> decrypt_value(std::string_view sealed, std::string_view nonce,
                                  const SecretKey& key);

// True when `text` begins with "enc:v1:" (byte for byte).
bool is_encrypted_field(std::string_view text);

// "enc:v1:" + nonce + ":" + sealed; a text that already has the prefix is answered unchanged.
Result<std::string> encrypt_field(std::string_view text, const SecretKey& key,
                                  const NonceSource& nonces = random_nonce);

// The plain text of an "enc:v1:" field ("Malformed E2EE host field" without a second ":",
// else the faults of decrypt_value); a text without the prefix is answered unchanged.
Result<std::string> decrypt_field(std::string_view text, const SecretKey& key);

}  // namespace tarvix::sync
