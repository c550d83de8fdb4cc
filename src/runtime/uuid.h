// Random identifiers.
#pragma once

#include <string>

namespace tarvix {

// A random version-4 UUID in its hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace tarvix
