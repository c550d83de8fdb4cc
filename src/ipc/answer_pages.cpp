#include "ipc/answer_pages.h"

#include <memory>
#include <utility>

namespace tarvix {

namespace {

// Appends the elements of the JSON array `array` to the JSON array `into`.
void append_elements(std::string& into, const std::string& array) {
  if (array.size() <= 2) return;
  if (into.size() <= 2) {
    into = array;
    return;
  }
  into.pop_back();
  into += ',';
  into.append(array, 1);
}

}  // namespace

CommandResult joined(CommandResult result) {
  if (!result || !result->more) return result;
  const std::shared_ptr<MorePages> more = std::move(result->more);
  std::string all = std::move(result->text);
  for (;;) {
    Result<AnswerPage> page = more->next();
    if (!page) return std::move(page).take_error();
    append_elements(all, page->array);
    if (page->last) return JsonText{std::move(all)};
  }
}

}  // namespace tarvix
