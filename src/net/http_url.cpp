/*
 * Parses an address with libcurl, rebuilds it in one normal form and checks that form against the
 * scope. The text that was checked is the text returned, so a request goes to exactly what the
 * scope allowed.
 */
#include "net/http_url.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "net/curl.h"

namespace tarvix::net {

namespace {

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, flags) != CURLUE_OK) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Error url_not_allowed(std::string_view url) {
  return fail("url not allowed on the configured scope: " + std::string(url));
}

Result<HttpUrl> scoped_http_url(std::string_view url, const UrlScope& scope) {
  CurlUrl u(curl_url());
  const std::string given(url);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, given.c_str(), 0) != CURLUE_OK) {
    return url_not_allowed(url);
  }
  const std::string scheme = lower(part(u.get(), CURLUPART_SCHEME).value_or(""));
  const std::string host = lower(part(u.get(), CURLUPART_HOST).value_or(""));
  // Filling in the default port makes addresses with and without it share one origin.
  const std::string port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  // Noted before the credentials are removed; the address is still refused, but the error text
  // below no longer shows them.
  const bool has_credentials = part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD);
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  if (!host.empty()) curl_url_set(u.get(), CURLUPART_HOST, host.c_str(), 0);
  auto text = part(u.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!text) return url_not_allowed(url);
  if ((scheme != "http" && scheme != "https") || host.empty() || has_credentials ||
      !scope.allows(*text)) {
    return url_not_allowed(*text);
  }
  return HttpUrl{*text, scheme + "://" + host + ":" + port};
}

}  // namespace tarvix::net
