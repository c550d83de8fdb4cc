#include "library/columns.h"

#include <iterator>

namespace tarvix::library {

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator precedes every text but the first, so an empty list gives an empty string.
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

void append(std::vector<db::Param>& params, std::vector<db::Param> more) {
  // Existing parameters keep their places, and `more` follows in its own order.
  params.insert(params.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

}  // namespace tarvix::library
