// How deeply a JSON text nests, measured before anything recursive touches it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvix::json {

// True when arrays and objects of `text` nest more than `limit` levels deep anywhere
// (brackets inside strings do not count) before a NUL, where the JSON reader stops. One
// pass without recursion; it does not check that the text is valid JSON.
bool nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace tarvix::json
