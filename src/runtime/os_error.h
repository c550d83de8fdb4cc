// Operating-system error codes as the program reports them.
#pragma once

#include <string>

namespace tarvix {

// The system's message for `code` without trailing white space, then " (os error N)".
std::string os_error_text(int code);

}  // namespace tarvix
