// Reading the JSON text of a page's call, in which a lone surrogate \udc80 to \udcff stands
// for a byte that is not UTF-8 (the form append_quoted_bytes writes a server's names in).
#pragma once

#include <string_view>

#include "json/describe.h"

namespace tarvix::json {

// The value of `text`, with each such lone surrogate read as the byte of its value; a
// discarded value when `text` is not JSON. Any other lone surrogate makes the text no JSON.
Value parse_page_json(std::string_view text);

}  // namespace tarvix::json
