#include "shell/link_clicks.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarvix::shell {

namespace {

constexpr unsigned kMainButton = 1;

bool has_outside_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

bool opens_outside(const LinkClick& click) {
  if (click.mouse_button != kMainButton || click.meta || click.alt) return false;
  if (!click.new_window && !click.ctrl && !click.shift) return false;
  return has_outside_scheme(click.url);
}

}  // namespace tarvix::shell
