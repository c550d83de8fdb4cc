// Identifiers of new library records.
#pragma once

#include <string>

namespace tarvix::commands {

// A fresh random version-4 UUID: 36 characters, lower-case hexadecimal in groups of
// 8-4-4-4-12 joined by "-".
std::string new_uuid_v4();

}  // namespace tarvix::commands
