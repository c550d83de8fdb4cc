// Visiting every string inside a JSON value.
#pragma once

#include <string>
#include <vector>

#include "json/describe.h"

namespace tarvix::json {

// Calls `f` with each value inside `value` that holds no other (object keys, which are names,
// excepted). Walks without recursion, so any depth is safe.
template <class F>
void each_leaf(Value& value, F&& f) {
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (v->is_structured()) {
      for (auto& element : *v) pending.push_back(&element);
    } else {
      f(*v);
    }
  }
}

// Calls `f` with each string inside `value` (object keys excepted).
template <class F>
void each_string(Value& value, F&& f) {
  each_leaf(value, [&](Value& leaf) {
    if (leaf.is_string()) f(leaf.get_ref<std::string&>());
  });
}

}  // namespace tarvix::json
