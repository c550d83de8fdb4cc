/*
 * Computes list positions and leaves storing them to the caller's two callbacks.
 */
#include "library/sibling_order.h"

#include <algorithm>
#include <limits>

namespace tarvix::library {

// The count is capped before the cast, so a huge list cannot turn into a negative limit.
std::int32_t clamp_index(std::int32_t index, std::size_t count) {
  const auto limit = static_cast<std::int32_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
  return std::max<std::int32_t>(std::min(index, limit), 0);
}

Status place_among_siblings(
    std::vector<std::string> siblings, const std::string& moved, std::int32_t index,
    const std::function<Status(std::int32_t)>& move,
    const std::function<Status(const std::string&, std::int32_t)>& renumber) {
  siblings.insert(siblings.begin() + clamp_index(index, siblings.size()), moved);
  std::int32_t k = 0;
  for (const auto& id : siblings) {
    // Siblings a, b with x placed at 1 give a 0, x 1, b 2.
    TRY_STATUS(id == moved ? move(k) : renumber(id, k));
    ++k;
  }
  return {};
}

}  // namespace tarvix::library
