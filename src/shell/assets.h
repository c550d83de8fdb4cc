// The web assets embedded in the program and the rule that serves them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvix::shell {

struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;
};

// Every embedded asset (generated at build time).
std::span<const Asset> embedded_assets();

// The asset served for a request path: the path itself (empty means "index.html"), then
// with ".html" appended, then with "/index.html" appended, last "index.html".
const Asset* resolve_asset(std::span<const Asset> assets, std::string_view path);

// The headers sent with an asset besides its content type.
std::vector<std::pair<std::string, std::string>> response_headers(const Asset& asset);

}  // namespace tarvix::shell
