/*
 * Sends one request to the authentication service and turns the reply into an ApiResponse.
 * FrontendApi::request builds the address and headers, fetches, and passes the body through
 * read_answer_body, which bounds the nesting before parsing. HTTP error statuses come back as
 * ordinary responses, so callers check ok() and can ask first_error_code for the reason.
 */
#include "auth_plugin/frontend_api.h"

#include <iostream>

#include "json/nesting.h"
#include "net/curl.h"
#include "net/http_transfer.h"

namespace tarvix::auth {

namespace {

std::string escape(const std::string& text) {
  net::CurlText escaped(curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

Result<ApiObject> read_answer_body(std::string_view text) {
  // The depth test works on the raw text and has to come before the parse, so an overly deep
  // answer is refused without building a tree.
  if (json::nests_deeper_than(text, kMaxAnswerDepth)) return fail(kAnswerTooDeep);
  ApiObject body = ApiObject::parse(text, nullptr, false);
  if (body.is_discarded()) return ApiObject(nullptr);
  return body;
}

// The body may be any JSON, so the type is checked at each level before going deeper.
// {"errors":[{"code":"x"}]} gives x; a missing or empty list gives an empty string.
std::string ApiResponse::first_error_code() const {
  if (!body.is_object()) return {};
  auto errors = body.find("errors");
  if (errors == body.end() || !errors->is_array() || errors->empty()) return {};
  const auto& first = (*errors)[0];
  if (!first.is_object() || !first.contains("code") || !first["code"].is_string()) return {};
  return first["code"].get<std::string>();
}

FrontendApi::FrontendApi(std::string base_url, std::chrono::milliseconds timeout,
                         std::string extra_trusted_certificate)
    : base_url_(std::move(base_url)),
      timeout_(timeout),
      extra_trusted_certificate_(std::move(extra_trusted_certificate)) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

Result<ApiResponse> FrontendApi::request(const std::string& method, const std::string& path,
                                         const QueryParams& query,
                                         const std::optional<std::string>& authorization) const {
  net::HttpRequestSpec spec;
  spec.method = method;
  spec.url = base_url_ + path + "?_is_native=1";
  // Only the value is escaped: "a b" becomes "a%20b". Names go in as given, so they must already
  // be fit for a query.
  for (const auto& [name, value] : query) spec.url += "&" + name + "=" + escape(value);
  if (authorization && !authorization->empty())
    spec.headers.emplace_back("Authorization", *authorization);
  spec.headers.emplace_back("Accept", "application/json");
  spec.headers.emplace_back("User-Agent", "tarvix");
  spec.max_redirects = 0;
  spec.timeout = timeout_;
  spec.extra_trusted_certificate = extra_trusted_certificate_;
  TRY_ASSIGN(net::HttpResponse answer,
             net::http_fetch(std::move(spec), net::UrlScope{{"http://*", "https://*"}, {}}));
  ApiResponse response;
  response.status = answer.head.status;
  // The body is read whatever the status, which is how an error answer keeps its error code.
  auto body = read_answer_body(answer.body);
  if (!body) {
    std::cerr << "Refused the answer to " << method << " " << path << ": " << body.error() << "\n";
    return std::move(body).take_error();
  }
  response.body = std::move(*body);
  if (const std::string* header = net::find_header(answer.head.headers, "authorization")) {
    response.authorization = *header;
  }
  return response;
}

}  // namespace tarvix::auth
