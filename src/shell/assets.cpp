/*
 * Finds the embedded asset for a request path by trying exact matches in a fixed order.
 */
#include "shell/assets.h"

#include <string>

namespace tarvix::shell {

namespace {

const Asset* find(std::span<const Asset> assets, std::string_view path) {
  std::string key(path);
  // Keys carry a leading slash, so "index.html" is looked up as "/index.html".
  if (key.empty() || key[0] != '/') key.insert(key.begin(), '/');
  for (const auto& a : assets) {
    if (a.path == key) return &a;
  }
  return nullptr;
}

}  // namespace

const Asset* resolve_asset(std::span<const Asset> assets, std::string_view path) {
  std::string p(path);
  if (p.empty() || p == "/") p = "index.html";
  if (auto a = find(assets, p)) return a;
  if (auto a = find(assets, p + ".html")) return a;
  std::string with_index = p;
  // Avoids a double slash: "/docs/" becomes "/docs" and then "/docs/index.html".
  if (!with_index.empty() && with_index.back() == '/') with_index.pop_back();
  if (auto a = find(assets, with_index + "/index.html")) return a;
  return find(assets, "index.html");
}

}  // namespace tarvix::shell
