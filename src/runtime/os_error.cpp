#include "runtime/os_error.h"

#include <cctype>
#include <cstring>

namespace tarvix {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  std::string message = strerror_r(code, buf, sizeof buf);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace tarvix
