/*
 * Returns the publishable key and sign-in callback host that macros supply at compile time.
 */
#include "auth_plugin/build_settings.h"

namespace tarvix::auth {

std::string shipped_publishable_key() {
  return TARVIX_CLERK_PUBLISHABLE_KEY;
}
std::string sign_in_callback_host() {
  return TARVIX_SIGN_IN_CALLBACK_HOST;
}

}  // namespace tarvix::auth
