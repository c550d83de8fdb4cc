// Answers given in pages: a JSON array too long to hand over at once goes out as its first
// part (the answer's text), and the caller takes the further parts one at a time.
#pragma once

#include <string>

#include "ipc/call.h"
#include "runtime/result.h"

namespace tarvix {

// One further part of an answer: a JSON array whose elements follow those of the parts
// before it.
struct AnswerPage {
  std::string array;
  bool last = false;
};

// The parts of an answer after its text, taken in order until the one marked last. A
// failure in their place fails the whole call with its text.
class MorePages {
 public:
  virtual ~MorePages() = default;
  // Waits for the next part; called again only after a part not marked last.
  virtual Result<AnswerPage> next() = 0;
};

// `result` with every part taken and joined into one array; a result without parts as it is.
CommandResult joined(CommandResult result);

}  // namespace tarvix
