// Addresses of the HTTP-fetch plugin in the one form that scopes are checked against and
// requests are sent to.
#pragma once

#include <string>
#include <string_view>

#include "net/url_scope.h"
#include "runtime/result.h"

namespace tarvix::net {

struct HttpUrl {
  std::string text;    // scheme and host in lower case, no default port, no fragment
  std::string origin;  // scheme://host:port
};

// The address of an absolute http or https URL; fails with the scope's refusal text for
// anything else, for an address that carries user credentials (left out of the text),
// and for one that `scope` does not allow.
Result<HttpUrl> scoped_http_url(std::string_view url, const UrlScope& scope);

// "url not allowed on the configured scope: {url}"
Error url_not_allowed(std::string_view url);

}  // namespace tarvix::net
