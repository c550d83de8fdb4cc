// The addresses a caller may reach over HTTP.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvix::net {

// Addresses a command may reach: glob patterns where "*" matches any run of characters.
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  // True when `url` matches an allow pattern and no deny pattern.
  bool allows(std::string_view url) const;
};

}  // namespace tarvix::net
