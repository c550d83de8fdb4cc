/*
 * Performs one blocking libcurl transfer per request and turns it into a status, a JSON body and
 * an optional authorization value. The two callbacks gather the body and that header in an
 * Exchange on the caller's stack while the transfer runs. Afterwards the gathered text is parsed
 * and handed over as an ApiResponse, whose error code can be looked up without checking the body's
 * shape first.
 */
#include "auth-plugin/src/frontend_api.h"

#include <strings.h>

#include "shell/plugins/http_curl.h"

namespace tarvix::auth {

namespace {

struct Exchange {
  std::string body;
  std::optional<std::string> authorization;
};

// libcurl may deliver the body in several pieces, none of them null-terminated, so each is
// appended by length. Returning any other count would abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->body.append(data, size * count);
  return size * count;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  auto* exchange = static_cast<Exchange*>(user);
  if (line.starts_with("HTTP/")) exchange->authorization.reset();  // a new response begins
  constexpr std::string_view kName = "authorization:";
  // The length is checked first because the line has no terminator for strncasecmp to stop at.
  // "Authorization: abc\r\n" yields "abc", and if the header is repeated the last one wins.
  if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
    exchange->authorization = trim(line.substr(kName.size()));
  }
  return size * count;
}

// Percent-encodes a query value: "a b&c" becomes "a%20b%26c". libcurl allocates the result, so it
// has to go back through curl_free.
std::string escape(CURL* curl, const std::string& text) {
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

// Checks every level before reading it, because the body may be any JSON or null.
// {"errors":[{"code":"x"}]} gives "x".
std::string ApiResponse::first_error_code() const {
  if (!body.is_object()) return {};
  auto errors = body.find("errors");
  if (errors == body.end() || !errors->is_array() || errors->empty()) return {};
  const auto& first = (*errors)[0];
  if (!first.is_object() || !first.contains("code") || !first["code"].is_string()) return {};
  return first["code"].get<std::string>();
}

FrontendApi::FrontendApi(std::string base_url, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), timeout_(timeout) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

Result<ApiResponse> FrontendApi::request(const std::string& method, const std::string& path,
                                         const QueryParams& query,
                                         const std::optional<std::string>& authorization) const {
  shell::CurlEasy curl = shell::make_curl_easy();
  if (!curl) return fail("the HTTP client could not start");
  // The fixed parameter comes first so that the others can all be joined with "&"; `path` must
  // therefore carry no query of its own. Only values are escaped, so names have to be URL-safe
  // already.
  std::string url = base_url_ + path + "?_is_native=1";
  for (const auto& [name, value] : query) url += "&" + name + "=" + escape(curl.get(), value);

  Exchange exchange;
  shell::CurlHeaders headers;
  if (authorization && !authorization->empty()) headers.add("Authorization", *authorization);
  headers.add("Accept", "application/json");
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  // CURLOPT_CUSTOMREQUEST changes only the method word. The empty POSTFIELDS gives a zero-length
  // body; without it libcurl would read one from standard input.
  if (method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  }
  // libcurl keeps the pointer to this list without copying it, so `headers` has to live until the
  // transfer ends.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "tarvix");

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
  ApiResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = ApiObject::parse(exchange.body, nullptr, false);
  // Parsing runs without exceptions and marks bad input as discarded. An empty or non-JSON body
  // becomes null here, and the status is still returned.
  if (response.body.is_discarded()) response.body = nullptr;
  response.authorization = std::move(exchange.authorization);
  return response;
}

}  // namespace tarvix::auth
