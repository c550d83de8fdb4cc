// One HTTP exchange on libcurl, run on the calling thread: redirects followed here with
// every target checked against the scope, the head handed over as soon as it arrives,
// the body kept until it is taken. No cookie engine; TLS peers are verified.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/curl.h"
#include "net/url_scope.h"
#include "runtime/result.h"

namespace tarvix::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (any case), or null.
const std::string* find_header(const HeaderList& headers, std::string_view name);

struct HttpRequestSpec {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  int max_redirects = 20;                // 0: a redirect is the answer
  std::chrono::milliseconds timeout{0};  // per hop; 0: none
  // A PEM certificate trusted beside the system's (set only by a test build); empty: none.
  std::string extra_trusted_certificate;
};

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  HeaderList headers;  // every header of the final response, in order, repeats kept
  std::string url;     // the address that answered
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
};

// "Request canceled"
inline constexpr const char* kRequestCanceled = "Request canceled";

// A body is kept whole in memory (and the HTTP plugin hands it to the page as a JSON list
// of byte values, about four times its size), so it is bounded. No answer of the
// authentication service (objects of a few kilobytes) or of the cloud (a whole synced
// library, a few megabytes) comes near this.
inline constexpr std::size_t kMaxResponseBody = 32 * 1024 * 1024;
inline constexpr const char* kResponseBodyTooLarge = "The response body exceeds the 32 MiB limit";

class HttpTransfer {
 public:
  using HeadHandler = std::function<void(Result<HttpResponseHead>)>;

  HttpTransfer(HttpRequestSpec spec, UrlScope scope);
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Runs the exchange until the body has ended or the transfer is cancelled. `on_head`
  // is called exactly once, with the final head or with the error that came before it.
  void run(const HeadHandler& on_head);
  // Waits until the body has ended: the whole body, or the error that ended it
  // (kResponseBodyTooLarge once it passes kMaxResponseBody; the rest is not read).
  Result<std::string> body();
  // Stops the exchange at once (from any thread); waiters are released.
  void cancel();

 private:
  struct Callbacks;
  struct Hop;
  bool cancelled();
  bool body_too_large();
  Result<HttpResponseHead> exchange(Hop& hop);
  CURLcode perform(CURL* easy);
  void finish(std::optional<std::string> error);

  HttpRequestSpec spec_;
  UrlScope scope_;
  CurlMulti multi_;

  std::mutex m_;
  std::condition_variable cv_;
  std::string body_;
  bool done_ = false;
  bool cancelled_ = false;
  bool body_too_large_ = false;
  std::optional<std::string> error_;
};

// One whole exchange: head and body, or the error that stopped it.
Result<HttpResponse> http_fetch(HttpRequestSpec spec, UrlScope scope);

}  // namespace tarvix::net
