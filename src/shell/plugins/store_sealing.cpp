#include "shell/plugins/store_sealing.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/base64.h"

namespace tarvix::shell {

namespace {

constexpr std::string_view kSealedPrefix = "sealed:v1:";
// The key has a service of its own, so no host-credential command can reach it. Older
// builds kept it under the host-password service; such a key is moved once.
constexpr const char* kKeyService = "tarvix_store";
constexpr const char* kOldKeyService = "tarvix";
constexpr const char* kKeyAccount = "store-sealing-key";
std::string to_base64(const unsigned char* data, std::size_t size) {
  return base64_encode({data, size});
}

// The bytes of a non-empty base64 text; an empty text is no sealed value at all.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return base64_decode_as(text, Base64Form::Padded);
}

}  // namespace

ValueSealer::ValueSealer(platform::CredentialStore& secrets) : secrets_(secrets) {
  if (sodium_init() < 0) std::abort();  // no random source: nothing can be sealed
}

bool ValueSealer::is_sealed(std::string_view text) {
  return text.starts_with(kSealedPrefix);
}

Result<ValueSealer::Key> ValueSealer::key(bool create) {
  std::lock_guard lk(m_);
  if (key_) return *key_;
  auto stored = platform::read_secret(secrets_, kKeyService, kKeyAccount);
  bool under_old_service = false;
  if (!stored && stored.error() == platform::kNoEntry) {
    auto old = platform::read_secret(secrets_, kOldKeyService, kKeyAccount);
    under_old_service = old.ok() || old.error() != platform::kNoEntry;
    if (under_old_service) stored = std::move(old);
  }
  if (stored) {
    TRY_ASSIGN(Key k, decode_key(*stored));
    if (under_old_service) move_old_key(*stored);
    key_ = k;
    return k;
  }
  if (stored.error() != platform::kNoEntry || !create) {
    return fail("The store's sealing key is not available: " + stored.error());
  }
  Key k;
  crypto_aead_chacha20poly1305_ietf_keygen(k.data());
  const SecretText text = to_base64(k.data(), k.size());
  TRY_STATUS(secrets_.set_secret(kKeyService, kKeyAccount, text.str()));
  key_ = k;
  return k;
}

Result<ValueSealer::Key> ValueSealer::decode_key(const SecretText& stored) {
  auto bytes = from_base64(stored.str());
  const bool fits = bytes && bytes->size() == Key().size();
  Key k;
  if (fits) std::copy(bytes->begin(), bytes->end(), k.begin());
  if (bytes) sodium_memzero(bytes->data(), bytes->size());
  if (!fits) return fail("The store's sealing key is damaged");
  return k;
}

// The old entry goes only once the key is kept under its own service; until then the
// key keeps working from the old entry and the move is tried again at the next start.
void ValueSealer::move_old_key(const SecretText& stored) {
  if (secrets_.set_secret(kKeyService, kKeyAccount, stored.str())) {
    (void)secrets_.delete_secret(kOldKeyService, kKeyAccount);
  }
}

Result<std::string> ValueSealer::seal(std::string_view plain) {
  TRY_ASSIGN(Key k, key(true));
  std::vector<unsigned char> out(crypto_aead_chacha20poly1305_ietf_NPUBBYTES + plain.size() +
                                 crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned char* nonce = out.data();
  randombytes_buf(nonce, crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
  unsigned long long sealed_size = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(nonce + crypto_aead_chacha20poly1305_ietf_NPUBBYTES,
                                            &sealed_size,
                                            reinterpret_cast<const unsigned char*>(plain.data()),
                                            plain.size(), nullptr, 0, nullptr, nonce, k.data());
  sodium_memzero(k.data(), k.size());
  return std::string(kSealedPrefix) + to_base64(out.data(), out.size());
}

Result<std::string> ValueSealer::open(std::string_view sealed) {
  if (!is_sealed(sealed)) return fail("The stored value is not sealed");
  auto bytes = from_base64(sealed.substr(kSealedPrefix.size()));
  constexpr std::size_t overhead =
      crypto_aead_chacha20poly1305_ietf_NPUBBYTES + crypto_aead_chacha20poly1305_ietf_ABYTES;
  if (!bytes || bytes->size() < overhead) return fail("The sealed value is damaged");
  TRY_ASSIGN(Key k, key(false));
  std::string plain(bytes->size() - overhead, '\0');
  unsigned long long plain_size = 0;
  const unsigned char* nonce = bytes->data();
  int rc = crypto_aead_chacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plain.data()), &plain_size, nullptr,
      nonce + crypto_aead_chacha20poly1305_ietf_NPUBBYTES,
      bytes->size() - crypto_aead_chacha20poly1305_ietf_NPUBBYTES, nullptr, 0, nonce, k.data());
  sodium_memzero(k.data(), k.size());
  if (rc != 0) return fail("The sealed value is damaged");
  plain.resize(plain_size);
  return plain;
}

}  // namespace tarvix::shell
