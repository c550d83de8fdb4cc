// The system's credential store: one secret text per (service, account).
#pragma once

#include <string>

#include "runtime/result.h"
#include "runtime/secret_text.h"

namespace tarvix::platform {

inline constexpr const char* kNoEntry = "No matching entry found in secure storage";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret, or an error text ("No matching entry found in secure storage" when missing).
  virtual Result<std::string> get_secret(const std::string& service,
                                         const std::string& account) = 0;
  // Creates or replaces the entry.
  virtual Status set_secret(const std::string& service, const std::string& account,
                            const std::string& value) = 0;
  // Removes the entry; a missing entry is no error.
  virtual Status delete_secret(const std::string& service, const std::string& account) = 0;
};

// The secret as a SecretText, the text the store answered wiped: the way the program
// itself reads secrets, so that no unwiped copy stays behind.
inline Result<SecretText> read_secret(CredentialStore& store, const std::string& service,
                                      const std::string& account) {
  auto secret = store.get_secret(service, account);
  if (!secret) return std::move(secret).take_error();
  return SecretText(std::move(*secret));
}

}  // namespace tarvix::platform
