// Visiting every string inside a JSON value.
#pragma once

#include <string>
#include <vector>

#include "json/describe.h"

namespace tarvix::json {

// Calls `f` with each string inside `value` (object keys, which are names, excepted). Walks
// without recursion, so any depth is safe.
template <class F>
void each_string(Value& value, F&& f) {
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      f(v->get_ref<std::string&>());
    } else if (v->is_structured()) {
      for (auto& element : *v) pending.push_back(&element);
    }
  }
}

}  // namespace tarvix::json
