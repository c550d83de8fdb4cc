/*
 * Encrypts text fields with ChaCha20-Poly1305 and stores each as a prefix, the base64 nonce, a
 * colon and the base64 ciphertext. The field functions handle that stored form and pass through
 * text that needs no work; the value functions beneath them do the cryptography and the base64.
 * Decryption checks the encodings, then the lengths, the authentication tag and the UTF-8, and
 * gives out text only when all of them pass.
 */
#include "sync/field_codec.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "runtime/base64.h"
#include "runtime/utf8.h"

namespace tarvix::sync {

namespace {

constexpr const char* kSealFailure = "Encryption error: message too long";
constexpr const char* kOpenFailure = "Decryption error: authentication failed";

// Where `bytes` stop being UTF-8, described by the offset at which the bad sequence starts;
// nothing when they are valid.
std::optional<std::string> utf8_fault(std::span<const unsigned char> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence seq = read_utf8_sequence(text, i);
    if (seq.kind == Utf8Sequence::Kind::Incomplete)
      return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    if (seq.kind == Utf8Sequence::Kind::Invalid)
      return "invalid utf-8 sequence from index " + std::to_string(i);
    // Steps over whole characters: for "aé" and then a byte 0xFF, `i` goes 0, 1, 3, and the fault
    // names index 3.
    i += seq.length;
  }
  return std::nullopt;
}

}  // namespace

SecretKey::SecretKey(std::span<const unsigned char, kSyncKeyBytes> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SecretKey::~SecretKey() {
  // A plain memset just before the object's life ends could be optimized away; sodium_memzero is
  // not.
  sodium_memzero(bytes_.data(), bytes_.size());
}

void fill_random(std::span<unsigned char> out) {
  // Idempotent and thread-safe; it fails only when the system has no random source.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(out.data(), out.size());
}

Nonce random_nonce() {
  Nonce n;
  fill_random(n);
  return n;
}

Result<SealedValue> encrypt_value(std::string_view text, const SecretKey& key,
                                  const NonceSource& nonces) {
  const SecretKey working = key;
  // Each value needs a nonce not yet used with this key: a repeat would undo both the secrecy and
  // the authentication of the cipher. A caller's own source must keep to that.
  const Nonce nonce = nonces();
  // The ciphertext is the text's length plus a 16-byte tag: 5 bytes of text give 21, which is 28
  // characters of base64.
  std::vector<unsigned char> sealed(text.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_len = 0;
  if (crypto_aead_chacha20poly1305_ietf_encrypt(
          sealed.data(), &sealed_len, reinterpret_cast<const unsigned char*>(text.data()),
          text.size(), nullptr, 0, nullptr, nonce.data(), working.data()) != 0) {
    return fail(kSealFailure);
  }
  sealed.resize(sealed_len);
  return SealedValue{base64_encode(sealed), base64_encode(nonce)};
}

Result<std::string> decrypt_value(std::string_view sealed_text, std::string_view nonce_text,
                                  const SecretKey& key) {
  const SecretKey working = key;
  auto sealed = base64_decode(sealed_text);
  if (!sealed) return fail("Invalid ciphertext base64: " + sealed.error());
  auto nonce = base64_decode(nonce_text);
  if (!nonce) return fail("Invalid nonce base64: " + nonce.error());
  // The cipher call takes no nonce length and reads 12 bytes regardless, so a shorter nonce would
  // be read past its end.
  if (nonce->size() != kNonceBytes) {
    return fail("Invalid nonce length: expected 12 bytes, got " + std::to_string(nonce->size()));
  }
  constexpr std::size_t tag = crypto_aead_chacha20poly1305_ietf_ABYTES;
  // Without this check the subtraction below would wrap around to a huge size. Exactly 16 bytes is
  // valid: it is the sealed form of an empty text.
  if (sealed->size() < tag) return fail(kOpenFailure);
  std::vector<unsigned char> plain(sealed->size() - tag);
  unsigned long long plain_len = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, sealed->data(),
                                                sealed->size(), nullptr, 0, nonce->data(),
                                                working.data()) != 0) {
    return fail(kOpenFailure);
  }
  plain.resize(plain_len);
  auto fault = utf8_fault(plain);
  std::string text = fault ? std::string() : std::string(plain.begin(), plain.end());
  // Wiped before the fault is reported, so neither outcome leaves the decrypted bytes in this
  // buffer.
  sodium_memzero(plain.data(), plain.size());
  if (fault) return fail("UTF-8 conversion error: " + *fault);
  return text;
}

bool is_encrypted_field(std::string_view text) {
  return text.starts_with(kFieldPrefix);
}

Result<std::string> encrypt_field(std::string_view text, const SecretKey& key,
                                  const NonceSource& nonces) {
  // A field that already carries the prefix is returned as it is, so a second pass does not
  // encrypt it again.
  if (is_encrypted_field(text)) return std::string(text);
  TRY_ASSIGN(auto value, encrypt_value(text, key, nonces));
  return std::string(kFieldPrefix) + value.nonce + ":" + value.sealed;
}

Result<std::string> decrypt_field(std::string_view text, const SecretKey& key) {
  // Text without the prefix counts as plain text and is returned unchanged; it is no error.
  if (!is_encrypted_field(text)) return std::string(text);
  const std::string_view rest = text.substr(kFieldPrefix.size());
  // Base64 has no colon, so the first one after the prefix ends the nonce.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return fail("Malformed E2EE host field");
  // The stored order is nonce, then ciphertext, but decrypt_value takes the ciphertext first.
  return decrypt_value(rest.substr(colon + 1), rest.substr(0, colon), key);
}

}  // namespace tarvix::sync
