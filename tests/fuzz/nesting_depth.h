// How deeply the arrays and objects of a parsed JSON value nest, measured without recursion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tarvix::fuzz {

// 0 for a scalar, 1 for an array or object of scalars, and so on.
template <class Json>
std::size_t nesting_depth(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& element : *v) pending.emplace_back(&element, depth + 1);
  }
  return deepest;
}

}  // namespace tarvix::fuzz
