// Requests to the authentication service's frontend API, in native-application mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth_plugin/client_store.h"
#include "runtime/result.h"

namespace tarvix::auth {

struct ApiResponse {
  long status = 0;
  ApiObject body;                            // null when the body is not JSON
  std::optional<std::string> authorization;  // the response's "Authorization" header
  bool ok() const { return status >= 200 && status < 300; }
  // The code of the first error in the body, or empty.
  std::string first_error_code() const;
};

// The service's objects nest far less deeply than this; a deeper answer is refused before
// anything recursive reads it.
inline constexpr std::size_t kMaxAnswerDepth = 64;
inline constexpr const char* kAnswerTooDeep =
    "The authentication service's answer nests more than 64 levels deep";

// An answer's body as the client holds it: null when it is not JSON; kAnswerTooDeep when
// it nests deeper than kMaxAnswerDepth.
Result<ApiObject> read_answer_body(std::string_view text);

using QueryParams = std::vector<std::pair<std::string, std::string>>;

class FrontendApi {
 public:
  // `base_url`: scheme and host of the frontend API ("https://clerk.example.com");
  // `extra_trusted_certificate`: see net::HttpRequestSpec.
  FrontendApi(std::string base_url, std::chrono::milliseconds timeout,
              std::string extra_trusted_certificate = {});

  // One request; every request carries "_is_native=1". Answers any HTTP status; fails
  // when no response came (with the transport's reason) and when its body is refused by
  // read_answer_body (with a line on standard error).
  Result<ApiResponse> request(const std::string& method, const std::string& path,
                              const QueryParams& query,
                              const std::optional<std::string>& authorization) const;

  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  std::chrono::milliseconds timeout_;
  std::string extra_trusted_certificate_;
};

}  // namespace tarvix::auth
