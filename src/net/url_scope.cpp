/*
 * Decides whether an address matches the allow patterns and none of the deny patterns.
 */
#include "net/url_scope.h"

#include <algorithm>

namespace tarvix::net {

namespace {

// "*" stands for any run of characters, also across "/". For "a*c" and "abcc", the star first
// takes "b", then is widened to "bc" so that the last "c" matches.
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

// Deny wins over allow, and an empty allow list refuses everything.
bool UrlScope::allows(std::string_view url) const {
  return any_match(allow, url) && !any_match(deny, url);
}

}  // namespace tarvix::net
