#include "json/wipe_texts.h"

#include <sodium.h>

#include <vector>

#include "runtime/secret_text.h"

namespace tarvix::json {

void wipe_texts(Value& value) {
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      wipe(v->get_ref<std::string&>());
    } else if (v->is_binary()) {
      auto& bytes = v->get_binary();
      sodium_memzero(bytes.data(), bytes.size());
    } else if (v->is_structured()) {
      for (auto& element : *v) pending.push_back(&element);
    }
  }
}

}  // namespace tarvix::json
