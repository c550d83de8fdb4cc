// Wiping what a page's call carried: its texts may be passwords, key texts or keys.
#pragma once

#include "json/describe.h"

namespace tarvix::json {

// Zeros every string inside `value` (object keys, which are names, excepted) and leaves
// each one empty, and zeros every binary value's bytes (typed text the bridge carried).
// Walks without recursion, so any depth is safe.
void wipe_texts(Value& value);

}  // namespace tarvix::json
