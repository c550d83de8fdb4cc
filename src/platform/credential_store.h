// The system's credential store: one secret text per (service, account).
#pragma once

#include <string>

#include "runtime/result.h"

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

}  // namespace tarvix::platform
