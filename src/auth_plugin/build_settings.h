// Values fixed when the program is built.
#pragma once

#include <string>

namespace tarvix::auth {

// The authentication service's publishable key the program ships with.
std::string shipped_publishable_key();
// The host of the maker's sign-in callback address.
std::string sign_in_callback_host();

}  // namespace tarvix::auth
