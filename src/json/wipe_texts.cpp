#include "json/wipe_texts.h"

#include "json/each_string.h"
#include "runtime/secret_text.h"

namespace tarvix::json {

void wipe_texts(Value& value) {
  each_string(value, [](std::string& text) { wipe(text); });
}

}  // namespace tarvix::json
