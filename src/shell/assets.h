// The web assets embedded in the program and the rule that serves them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tarvix::shell {

struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;
  // For an HTML page: the policy hashes ("'sha256-…'") of its inline scripts.
  std::span<const std::string_view> inline_script_hashes = {};
};

// Every embedded asset (generated at build time).
std::span<const Asset> embedded_assets();

// The policy hashes of every embedded script file (generated at build time).
std::span<const std::string_view> script_asset_hashes();

// The asset served for a request path: the path itself (empty means "index.html"), then
// with ".html" appended, then with "/index.html" appended, last "index.html".
const Asset* resolve_asset(std::span<const Asset> assets, std::string_view path);

}  // namespace tarvix::shell
