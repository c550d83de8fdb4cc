// Requests to the authentication service's frontend API, in native-application mode.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auth-plugin/src/client_store.h"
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

using QueryParams = std::vector<std::pair<std::string, std::string>>;

class FrontendApi {
 public:
  // `base_url`: scheme and host of the frontend API ("https://clerk.example.com");
  // `extra_trusted_certificate`: see net::HttpRequestSpec.
  FrontendApi(std::string base_url, std::chrono::milliseconds timeout,
              std::string extra_trusted_certificate = {});

  // One request; every request carries "_is_native=1". Answers any HTTP status; fails
  // only when no response came (with the transport's reason).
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
