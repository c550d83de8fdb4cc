// The credential store on the freedesktop Secret Service of the user's session bus.
#pragma once

#include <memory>

#include "platform/credential_store.h"

namespace tarvix::platform {

inline constexpr const char* kStoreUnreachable = "Couldn't access platform secure storage: ";
inline constexpr const char* kStoreFailure = "Platform secure storage failure: ";
inline constexpr const char* kNotUtf8 = "Data is not UTF-8 encoded";

// A store whose entries are items of the default collection with the attributes
// `service` and `account`. Connects on first use; an unreachable or locked store answers
// "Couldn't access platform secure storage: …" and nothing is ever kept elsewhere.
// Secrets of any length are kept whole.
std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace tarvix::platform
