/*
 * Runs an HTTP exchange through a libcurl multi handle that `cancel` can wake from another thread.
 * `run` checks the request, then performs one hop after another, each with its own easy handle,
 * until a response is not a redirect to follow. During a hop the callbacks collect the head in
 * `Hop` and append the body to the transfer. The head goes to the handler directly, while the
 * body, the error and the flags are shared under `m_`, where `body` waits for `finish` or
 * `cancel`.
 */
#include "net/http_transfer.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "net/http_url.h"

namespace tarvix::net {

namespace {

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// Equal lengths are required first, which also keeps strncasecmp inside both views, as they need
// not end in a zero.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Accepts letters, digits and the listed symbols: "X-Id" passes, while "X Id", "X:" and an empty
// text do not. The unsigned char parameter matters because isalnum is undefined for negative
// values.
bool is_token(std::string_view s) {
  constexpr std::string_view kSeparators = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](unsigned char c) {
    return std::isalnum(c) || kSeparators.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view s) {
  // The explicit length 3 keeps the zero byte in the set; built from the bare literal, the view
  // would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Method and headers must not be able to change the shape of the request.
Status check_request(const HttpRequestSpec& spec) {
  if (!is_token(spec.method)) return fail("invalid HTTP method");
  for (const auto& [name, value] : spec.headers) {
    if (!is_token(name)) return fail("invalid HTTP header name");
    if (!is_header_value(value)) return fail("invalid value of HTTP header `" + name + "`");
  }
  return {};
}

// Other 3xx answers, such as 304, are final responses.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void remove_headers(HeaderList& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& h) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return same_name(h.first, n); });
  });
}

// Picks libcurl's base request (HEAD, POST or GET) and renames it where needed. PUT runs as a POST
// called PUT, and DELETE without a body as a GET called DELETE. POST, PUT and PATCH without a body
// send an empty one.
void set_method(CURL* h, const std::string& method, const std::optional<std::string>& body) {
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return;
  }
  const bool sends_body = body || method == "POST" || method == "PUT" || method == "PATCH";
  if (sends_body) {
    const std::string empty;
    const std::string& data = body ? *body : empty;
    // The size has to be set before the copy is made, since libcurl would otherwise measure the
    // data up to its first zero byte. Copying is needed because `empty` ends with this function.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, data.data());
  }
  if (method != (sends_body ? "POST" : "GET")) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// Adds the extra certificate to the connection's trust store; the system's stays in force.
CURLcode add_extra_trust(CURL*, void* ssl_ctx, void* pem) {
  const auto& text = *static_cast<const std::string*>(pem);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
  // An unreadable certificate fails the connection instead of going on without the extra trust.
  if (!cert) return CURLE_SSL_CACERT_BADFILE;
  // A certificate already in the store (a reused store) is fine.
  X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx)), cert.get());
  return CURLE_OK;
}

}  // namespace

// The pointer leads into `headers` and is valid only while that list is unchanged.
const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return &v;
  }
  return nullptr;
}

// One request of the exchange: the first one, or one redirect target.
struct HttpTransfer::Hop {
  HttpTransfer& transfer;
  CURL* easy;
  const std::string& url;
  bool follow_redirects;
  const HeadHandler& on_head;
  // Refers to a local of `run`, so the answer to "has the handler been called" outlives the hop.
  bool& head_delivered;
  HttpResponseHead head;  // the response being read
  bool redirect = false;  // this response is a redirect that will be followed

  // Called at the end of the head, with body data and after the transfer; the flag lets only the
  // first call through.
  void deliver() {
    if (head_delivered) return;
    head_delivered = true;
    head.url = url;
    on_head(head);
  }
};

// The libcurl callbacks of one hop.
struct HttpTransfer::Callbacks {
  static size_t header(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new status line starts over, so headers of an interim or proxy response do not mix with
      // the final ones. "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found".
      hop.head = HttpResponseHead{};
      const auto sp1 = line.find(' ');
      if (sp1 != std::string_view::npos) {
        hop.head.status = std::strtol(std::string(line.substr(sp1 + 1, 3)).c_str(), nullptr, 10);
        const auto sp2 = line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos) hop.head.status_text = trim(line.substr(sp2 + 1));
      }
    } else if (trim(line).empty()) {
      end_of_head(hop);
    } else if ((line[0] == ' ' || line[0] == '\t') && !hop.head.headers.empty()) {
      hop.head.headers.back().second += " " + trim(line);  // a folded line
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      hop.head.headers.emplace_back(std::string(line.substr(0, colon)),
                                    trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static void end_of_head(Hop& hop) {
    if (hop.head.status < 200) return;  // an interim response
    // A proxy's answer to CONNECT is not the server's response.
    long code = 0;
    curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code != hop.head.status) return;
    // A redirect status without a Location header is delivered as an ordinary response.
    if (hop.follow_redirects && is_redirect(hop.head.status) &&
        find_header(hop.head.headers, "location")) {
      hop.redirect = true;
      return;
    }
    hop.deliver();
  }

  static size_t body(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    if (hop.redirect) return size * count;  // a redirect's own body is not kept
    hop.deliver();
    auto& transfer = hop.transfer;
    std::lock_guard lk(transfer.m_);
    // Subtracting from the limit cannot underflow, because the stored body never exceeds it. With
    // 33554000 of 33554432 bytes stored, a block of 432 still fits and one of 433 does not.
    if (size * count > kMaxResponseBody - transfer.body_.size()) {
      transfer.body_too_large_ = true;
      transfer.body_ = std::string();
      return 0;  // libcurl ends the transfer
    }
    transfer.body_.append(data, size * count);
    return size * count;
  }
};

HttpTransfer::HttpTransfer(HttpRequestSpec spec, UrlScope scope)
    : spec_(std::move(spec)), scope_(std::move(scope)), multi_(curl_multi_init()) {}

bool HttpTransfer::cancelled() {
  std::lock_guard lk(m_);
  return cancelled_;
}

bool HttpTransfer::body_too_large() {
  std::lock_guard lk(m_);
  return body_too_large_;
}

// The flag is set under the lock before anyone is woken, so a waiter in `body` cannot miss it. The
// wakeup ends the poll in `perform`, which could otherwise last up to a second.
void HttpTransfer::cancel() {
  {
    std::lock_guard lk(m_);
    cancelled_ = true;
  }
  cv_.notify_all();
  if (multi_) curl_multi_wakeup(multi_.get());
}

void HttpTransfer::finish(std::optional<std::string> error) {
  {
    std::lock_guard lk(m_);
    done_ = true;
    error_ = std::move(error);
  }
  cv_.notify_all();
}

// Drives one easy handle until it reports a result or the transfer is cancelled. The handle is
// taken off the multi handle before returning, as the caller destroys it afterwards.
CURLcode HttpTransfer::perform(CURL* easy) {
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  std::optional<CURLcode> result;
  while (!result && !cancelled()) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
    if (!result) curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi_.get(), easy);
  return result.value_or(CURLE_ABORTED_BY_CALLBACK);
}

void HttpTransfer::run(const HeadHandler& on_head) {
  bool head_delivered = false;
  // Cancellation replaces whatever error it caused. If the head was already delivered, the error
  // reaches only `body`.
  auto stop = [&](std::string error) {
    if (cancelled()) error = kRequestCanceled;
    if (!head_delivered) on_head(fail(error));
    head_delivered = true;
    finish(std::move(error));
  };
  if (!multi_) return stop("the HTTP client could not start");
  if (auto checked = check_request(spec_); !checked) return stop(checked.error());
  auto target = scoped_http_url(spec_.url, scope_);
  if (!target) return stop(target.error());

  // Redirects may rewrite these copies; `spec_` stays as given.
  std::string method = spec_.method;
  std::optional<std::string> body = spec_.body;
  HeaderList headers = spec_.headers;
  HttpUrl url = std::move(*target);
  for (int redirects = 0;;) {
    // A fresh handle carries over no options, such as a custom method, from the previous hop.
    CurlEasy curl = make_curl_easy();
    if (!curl) return stop("the HTTP client could not start");
    CURL* h = curl.get();
    Hop hop{*this, h, url.text, spec_.max_redirects > 0, on_head, head_delivered, {}};
    // libcurl does not copy the header list, so it has to live until the transfer is over.
    CurlHeaders lines;
    for (const auto& [name, value] : headers) lines.add(name, value);
    lines.suppress("Expect");  // no "100-continue" round trip
    curl_easy_setopt(h, CURLOPT_URL, url.text.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, Callbacks::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Callbacks::body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by this loop, so that each target passes the scope check before a
    // request is sent.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!spec_.extra_trusted_certificate.empty()) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_trust);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &spec_.extra_trusted_certificate);
    }
    if (spec_.timeout.count() > 0) {
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(spec_.timeout.count()));
    }
    set_method(h, method, body);

    const CURLcode rc = perform(h);
    if (cancelled()) return stop(kRequestCanceled);
    // Exceeding the body limit surfaces as a generic write error, so the flag is consulted for the
    // real reason.
    if (rc != CURLE_OK)
      return stop(body_too_large() ? kResponseBodyTooLarge : curl_easy_strerror(rc));
    if (!hop.redirect) {
      hop.deliver();  // a response without a body
      return finish(std::nullopt);
    }

    // With a maximum of 20, the twentieth redirect is followed and the next one fails.
    if (++redirects > spec_.max_redirects) return stop("too many redirects");
    char* location = nullptr;
    // libcurl resolves a relative Location against the current address. The text belongs to the
    // easy handle, so it is used before this iteration ends.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) return stop("a redirect without a usable Location");
    auto next = scoped_http_url(location, scope_);
    if (!next) return stop(next.error());
    const long status = hop.head.status;
    // A POST answered with 302 becomes a GET without body or content headers, while a PUT answered
    // with 302 is repeated unchanged. 307 and 308 keep method and body.
    if ((status == 303 && method != "GET" && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
      remove_headers(headers, {"content-type", "content-length", "content-encoding",
                               "content-language", "content-location"});
    }
    // Credentials meant for one origin never travel to another.
    if (next->origin != url.origin) remove_headers(headers, {"authorization"});
    url = std::move(*next);
  }
}

// Cancellation wins even over a finished body. The text is moved out, so it can be taken only
// once.
Result<std::string> HttpTransfer::body() {
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return done_ || cancelled_; });
  if (cancelled_) return fail(kRequestCanceled);
  if (error_) return fail(*error_);
  return std::move(body_);
}

// `run` returns only after finishing, so `body` does not block here, and `head` has been filled by
// then.
Result<HttpResponse> http_fetch(HttpRequestSpec spec, UrlScope scope) {
  HttpTransfer transfer(std::move(spec), std::move(scope));
  std::optional<Result<HttpResponseHead>> head;
  transfer.run([&](Result<HttpResponseHead> h) { head.emplace(std::move(h)); });
  if (!*head) return std::move(*head).take_error();
  TRY_ASSIGN(std::string body, transfer.body());
  return HttpResponse{std::move(head->value()), std::move(body)};
}

}  // namespace tarvix::net
