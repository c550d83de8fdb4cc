// A stand-in for the authentication service's frontend API (and any other HTTP peer):
// plain HTTP/1.1 on a free loopback port, answering by method and path with scripted
// responses, recording every request it was sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvix::testing {

struct RecordedRequest {
  std::string method;
  std::string path;                            // without the query
  std::string query;                           // after "?", empty when none
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const std::string& lower_name) const { return headers.contains(lower_name); }
};

struct FakeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Waited before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
};

class FakeFrontendApi {
 public:
  // Listens on 127.0.0.1 with the default routes of a working frontend API:
  // GET /v1/environment, GET /v1/client (with an "Authorization" header), POST /v1/dev_browser.
  FakeFrontendApi();
  ~FakeFrontendApi();
  FakeFrontendApi(const FakeFrontendApi&) = delete;
  FakeFrontendApi& operator=(const FakeFrontendApi&) = delete;

  // "http://127.0.0.1:{port}"
  std::string url() const;
  std::uint16_t port() const { return port_; }

  // Replaces the answers of a route; they are used in order and the last one repeats.
  void on(const std::string& method, const std::string& path, std::vector<FakeResponse> answers);
  void on(const std::string& method, const std::string& path, FakeResponse answer) {
    on(method, path, std::vector<FakeResponse>{std::move(answer)});
  }

  std::vector<RecordedRequest> requests() const;
  std::size_t count(const std::string& method, const std::string& path) const;

  // The objects of the default routes.
  static std::string environment_json();
  static std::string client_json(const std::string& client_id, const std::string& session_id = "");
  // A frontend API answer wrapping `payload`: {"response": payload, "client": null}.
  static std::string wrapped(const std::string& payload);
  // The body of a failure with one error of `code`.
  static std::string error_body(const std::string& code);
  static constexpr const char* kIssuedHeader = "Bearer issued-client-token";

 private:
  void accept_loop();
  void serve(int fd);
  void exchange(int fd);
  FakeResponse answer_for(const RecordedRequest& request);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex m_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, std::vector<FakeResponse>> routes_;
  std::map<std::pair<std::string, std::string>, std::size_t> served_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tarvix::testing
