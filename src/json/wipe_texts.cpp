/*
 * Overwrites string and binary leaves through references into the value itself, since wiping a
 * copy would leave the original bytes in memory.
 */
#include "json/wipe_texts.h"

#include <sodium.h>

#include "json/each_string.h"
#include "runtime/secret_text.h"

namespace tarvix::json {

void wipe_texts(Value& value) {
  each_leaf(value, [](Value& leaf) {
    if (leaf.is_string()) {
      wipe(leaf.get_ref<std::string&>());
    } else if (leaf.is_binary()) {
      auto& bytes = leaf.get_binary();
      sodium_memzero(bytes.data(), bytes.size());
    }
  });
}

}  // namespace tarvix::json
