// Seals store values at rest with a key that lives in the credential store.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.h"
#include "runtime/result.h"

namespace tarvix::shell {

class ValueSealer {
 public:
  // The credential store outlives the sealer.
  explicit ValueSealer(platform::CredentialStore& secrets);

  // The sealed form of `plain`; creates the sealing key on first use. Fails when the
  // credential store cannot give or keep the key: there is no unsealed fallback.
  Result<std::string> seal(std::string_view plain);
  // The plain text of a sealed form; fails when it was altered or the key is gone.
  Result<std::string> open(std::string_view sealed);
  // True when `text` has the sealed form (anything else is a value stored plainly).
  static bool is_sealed(std::string_view text);

 private:
  using Key = std::array<unsigned char, 32>;
  Result<Key> key(bool create);
  static Result<Key> decode_key(const SecretText& stored);
  void move_old_key(const SecretText& stored);

  platform::CredentialStore& secrets_;
  std::mutex m_;
  std::optional<Key> key_;
};

}  // namespace tarvix::shell
