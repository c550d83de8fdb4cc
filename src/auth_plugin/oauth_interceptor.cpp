/*
 * Decides for each navigation whether it is the sign-in callback and, if so, sends the main view
 * to the program's own page. oauth_redirect_for reduces the address to host, port and path, looks
 * for the patterns there and builds the new address; intercept_oauth_navigation acts on the
 * result. Returning true lets the navigation go on, false cancels it.
 */
#include "auth_plugin/oauth_interceptor.h"

#include <glib.h>

#include <cstdio>
#include <memory>

#include "platform/glib_ptr.h"
#include "runtime/joined.h"

namespace tarvix::auth {

namespace {

using platform::GUriPtr;

GUriPtr parse_uri(const std::string& text) {
  // The ENCODED flag keeps percent-escapes as they were written, so the query and fragment can be
  // copied into the redirect without escaping them again.
  return GUriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

// GLib gives null for a missing URI part, and a std::string must not be built from null.
std::string text_or_empty(const char* s) {
  return s ? s : "";
}

// Host (lower case), port unless it is the scheme's default, and path.
std::string host_and_path(GUri* uri) {
  // The host is lowered here but the patterns are not, so a pattern has to spell its host in lower
  // case to match.
  std::unique_ptr<char, decltype(&g_free)> host(
      g_ascii_strdown(text_or_empty(g_uri_get_host(uri)).c_str(), -1), &g_free);
  std::string out = host.get();
  const std::string scheme = text_or_empty(g_uri_get_scheme(uri));
  const int port = g_uri_get_port(uri);
  const bool default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  // GLib reports -1 when no port is given. With https, port 443 is dropped while 1420 is kept as
  // ":1420".
  if (port >= 0 && !default_port) out += ":" + std::to_string(port);
  return out + text_or_empty(g_uri_get_path(uri));
}

bool is_app_origin(GUri* uri) {
  return g_ascii_strcasecmp(text_or_empty(g_uri_get_scheme(uri)).c_str(), "tarvix") == 0 &&
         g_ascii_strcasecmp(text_or_empty(g_uri_get_host(uri)).c_str(), "localhost") == 0;
}

}  // namespace

std::vector<std::string> callback_patterns(const std::string& callback_host) {
  return {"localhost:1420/oauth-callback", callback_host + "/oauth-callback"};
}

std::optional<std::string> oauth_redirect_for(std::string_view url,
                                              const std::vector<std::string>& patterns) {
  GUriPtr uri = parse_uri(std::string(url));
  // The redirect target has the application origin itself, so this exemption keeps the new
  // navigation from being intercepted again.
  if (!uri || is_app_origin(uri.get())) return std::nullopt;
  const std::string where = host_and_path(uri.get());
  bool matched = false;
  for (const auto& p : patterns) matched = matched || where.find(p) != std::string::npos;
  if (!matched) return std::nullopt;

  std::string redirect = joined({kAppOrigin, "/"});
  // A null query means there was none, so no "?" is added. A callback ending in "?code=1#x" gives
  // the application origin followed by "/?code=1#x".
  if (const char* query = g_uri_get_query(uri.get())) redirect += std::string("?") + query;
  if (const char* fragment = g_uri_get_fragment(uri.get())) redirect += std::string("#") + fragment;
  return redirect;
}

bool intercept_oauth_navigation(shell::AppHandle& app, const std::string& url,
                                const std::vector<std::string>& patterns) {
  auto redirect = oauth_redirect_for(url, patterns);
  if (!redirect) return true;
  // The query and fragment can carry one-time sign-in values: they stay out of the log.
  const std::string logged = joined({kAppOrigin, "/"});
  if (!parse_uri(*redirect)) {
    std::fprintf(stderr, "Failed to parse redirect URL: %s\n", logged.c_str());
    return false;
  }
  std::printf("Clerk OAuth Intercepted! Redirecting to: %s\n", logged.c_str());
  std::fflush(stdout);
  app.navigate_main(*redirect);
  return false;
}

}  // namespace tarvix::auth
