// The authentication service's publishable key and the frontend address it names.
#pragma once

#include <string>
#include <string_view>

#include "runtime/result.h"

namespace tarvix::auth {

struct PublishableKey {
  std::string frontend_api;  // host (and port) of the instance's frontend API
  bool development = false;  // a key of a development instance
};

// The decoded key, or "Publishable key not valid." (not a publishable key) or
// "Failed to decode frontend API" (its payload names no frontend host).
Result<PublishableKey> decode_publishable_key(std::string_view key);

}  // namespace tarvix::auth
