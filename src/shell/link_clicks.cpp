/*
 * Decides what becomes of actions that ask for a new window, in two stages. The script works
 * inside the page and cancels those whose address is not http, https, mailto or tel; opens_outside
 * then judges a click on the native side. Both stages hold their own list of the same four
 * schemes, so a change to one needs the same change in the other.
 */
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

// Listens in the capture phase, ahead of handlers on the clicked element. Addresses are resolved
// against the base URI first, so "a.html" counts as https in an https document but is cancelled in
// a file one.
const char* const kNewWindowGuardScript = R"js((() => {
  "use strict";
  const opensOutside = (address, base) => {
    try {
      return /^(https?|mailto|tel):$/.test(new URL(address ?? "", base).protocol);
    } catch {
      return false;
    }
  };
  const inNewWindow = (target) =>
    !["", "_self", "_parent", "_top"].includes((target ?? "").trim().toLowerCase());
  const guardLink = (event) => {
    const link = event.target instanceof Element ? event.target.closest("a, area") : null;
    if (!link) return;
    const href = link.getAttribute("href") ??
      link.getAttributeNS("http://www.w3.org/1999/xlink", "href");
    if (href === null || !inNewWindow(link.getAttribute("target"))) return;
    if (!opensOutside(href, link.baseURI)) event.preventDefault();
  };
  addEventListener("click", guardLink, true);
  addEventListener("auxclick", guardLink, true);
  addEventListener("submit", (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const by = event.submitter;
    const target = by?.getAttribute("formtarget") ?? form.getAttribute("target");
    const action = by?.getAttribute("formaction") ?? form.getAttribute("action") ?? "";
    if (inNewWindow(target) && !opensOutside(action, form.baseURI)) event.preventDefault();
  }, true);
})();)js";

bool opens_outside(const LinkClick& click) {
  if (click.mouse_button != kMainButton || click.meta || click.alt) return false;
  if (!click.new_window && !click.ctrl && !click.shift) return false;
  return has_outside_scheme(click.url);
}

}  // namespace tarvix::shell
