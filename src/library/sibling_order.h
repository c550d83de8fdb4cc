// Placing one item among its new siblings and numbering the list from 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/result.h"

namespace tarvix::library {

// The position an item takes in a list of `count` siblings: `index` clamped to 0..count.
std::int32_t clamp_index(std::int32_t index, std::size_t count);

// Inserts `moved` into `siblings` (which must not hold it) at the clamped `index`, then
// walks the list from 0: `move(k)` for the moved item, `renumber(id, k)` for every other.
// Stops at the first failure and answers it; callers run it in one transaction.
Status place_among_siblings(
    std::vector<std::string> siblings, const std::string& moved, std::int32_t index,
    const std::function<Status(std::int32_t)>& move,
    const std::function<Status(const std::string&, std::int32_t)>& renumber);

}  // namespace tarvix::library
