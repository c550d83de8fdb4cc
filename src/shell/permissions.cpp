#include "shell/permissions.h"

#include <algorithm>

namespace tarvix::shell {

namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last "*".
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_match(const std::vector<std::string>& patterns, std::string_view url) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return glob_match(p, url); });
}

}  // namespace

bool UrlScope::allows(std::string_view url) const {
  return any_match(allow, url) && !any_match(deny, url);
}

PermissionSet::PermissionSet(std::vector<std::string> granted) {
  for (auto& command : granted) grants_.push_back({std::move(command), {"main"}, std::nullopt});
}

const Grant* PermissionSet::find(std::string_view full_command, std::string_view window) const {
  for (const auto& g : grants_) {
    if (g.command != full_command) continue;
    if (std::find(g.windows.begin(), g.windows.end(), window) != g.windows.end()) return &g;
  }
  return nullptr;
}

Status PermissionSet::check(std::string_view full_command, std::string_view window) const {
  if (find(full_command, window)) return {};
  return fail("Command " + std::string(full_command) + " not allowed by ACL");
}

const UrlScope* PermissionSet::scope(std::string_view full_command, std::string_view window) const {
  const Grant* g = find(full_command, window);
  return g && g->scope ? &*g->scope : nullptr;
}

}  // namespace tarvix::shell
