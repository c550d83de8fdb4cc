/*
 * Serves scripted HTTP answers from threads inside the test process. One thread accepts
 * connections and gives each its own thread, which reads a single request, has it recorded and
 * matched to a route, writes the answer and closes. The mutex m_ guards the routes, the records
 * and the lists of open descriptors and threads, so a test can change routes or read requests
 * while the server runs. Destruction wakes every blocked thread before joining it.
 */
#include "support/fake_frontend_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tarvix::testing {

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    // Other codes get a filler phrase; HTTP clients go by the number.
    default:
      return "Status";
  }
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FakeFrontendApi::FakeFrontendApi() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname() below reads back which one it was.
  addr.sin_port = 0;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("fake frontend API: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);

  // The default routes are in place before the acceptor thread starts, so even the first
  // connection finds them.
  on("GET", "/v1/environment", FakeResponse{200, {}, environment_json()});
  on("GET", "/v1/client",
     FakeResponse{200, {{"Authorization", kIssuedHeader}}, wrapped(client_json("client_1"))});
  on("POST", "/v1/dev_browser", FakeResponse{200, {}, R"({"id":"dvb_1","token":"dev-token"})"});
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeFrontendApi::~FakeFrontendApi() {
  {
    // Setting the flag and shutting down the listed connections under one lock leaves no gap: a
    // connection accepted later sees stopping_ and is closed at once. The shutdown makes a recv()
    // blocked in exchange() return.
    std::lock_guard lk(m_);
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes the connections that are waiting out a response's delay.
  stop_cv_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once the acceptor has ended nothing adds to connections_, so the list taken below is complete.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> connections;
  {
    // The threads are moved out under the lock but joined without it: serve() needs m_ to finish,
    // so joining while holding it would deadlock.
    std::lock_guard lk(m_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

std::string FakeFrontendApi::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeFrontendApi::on(const std::string& method, const std::string& path,
                         std::vector<FakeResponse> answers) {
  std::lock_guard lk(m_);
  routes_[{method, path}] = std::move(answers);
  // Starts the new list at its first answer, however often the route was asked before.
  served_[{method, path}] = 0;
}

std::vector<RecordedRequest> FakeFrontendApi::requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

std::size_t FakeFrontendApi::count(const std::string& method, const std::string& path) const {
  std::lock_guard lk(m_);
  // The query plays no part in the match, and requests answered with 404 count too, since they are
  // recorded before the route is looked up.
  return std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) {
    return r.method == method && r.path == path;
  });
}

void FakeFrontendApi::accept_loop() {
  for (;;) {
    // Waits without the lock, so connections already open go on being served; the destructor's
    // shutdown of the listening socket ends the wait.
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lk(m_);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    // Listed under the same lock as the stopping_ check, so the destructor sees either this
    // descriptor or no new connection.
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

FakeResponse FakeFrontendApi::answer_for(const RecordedRequest& request) {
  std::lock_guard lk(m_);
  requests_.push_back(request);
  auto it = routes_.find({request.method, request.path});
  // A route given an empty list of answers behaves like an unknown one.
  if (it == routes_.end() || it->second.empty()) {
    return FakeResponse{404, {}, error_body("resource_not_found")};
  }
  std::size_t& n = served_[{request.method, request.path}];
  // Stays on the last answer once the list is used up: with two answers, successive requests get
  // indexes 0, 1, 1. The result is copied out while the lock is held, so a later on() cannot pull
  // it away from the connection using it.
  const FakeResponse& r = it->second[std::min(n, it->second.size() - 1)];
  ++n;
  return r;
}

void FakeFrontendApi::serve(int fd) {
  // Early returns from exchange() also end up here, so the descriptor is released whether or not
  // an answer was sent.
  exchange(fd);
  std::lock_guard lk(m_);
  // The descriptor is closed here and never reused while the server still knows it.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

void FakeFrontendApi::exchange(int fd) {
  std::string data;
  char buf[4096];
  std::size_t head_end;
  // The head may arrive in several pieces, and the last piece may already hold the start of the
  // body. A peer that closes before the blank line leaves no recorded request.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<std::size_t>(n));
  }
  RecordedRequest request;
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  // "GET /v1/client?a=1 HTTP/1.1" splits into the method "GET", the path "/v1/client" and the
  // query "a=1".
  auto sp1 = request_line.find(' ');
  auto sp2 = request_line.find(' ', sp1 + 1);
  request.method = request_line.substr(0, sp1);
  std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  auto q = target.find('?');
  request.path = target.substr(0, q);
  if (q != std::string::npos) request.query = target.substr(q + 1);
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    // The last header has no line break after it, because head was cut just before the blank line.
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    pos = next + 2;
  }
  std::size_t length = 0;
  if (request.has_header("content-length")) length = std::stoul(request.header("content-length"));
  // Begins with the body bytes that came along with the head; the loop fetches the rest up to
  // Content-Length. If the peer stops early, the shorter body is still recorded and answered.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.body.append(buf, static_cast<std::size_t>(n));
  }

  // The request is recorded before the delay, so a test can see it while its answer is still held
  // back.
  FakeResponse response = answer_for(request);
  if (response.delay.count() > 0) {
    std::unique_lock lk(m_);
    // True means the server is stopping: the connection then closes without an answer.
    if (stop_cv_.wait_for(lk, response.delay, [&] { return stopping_; })) return;
  }
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // For HEAD this still gives the length of the body that is left out below.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (request.method != "HEAD") out += response.body;
  write_all(fd, out);
  ::shutdown(fd, SHUT_WR);
}

std::string FakeFrontendApi::environment_json() {
  return R"({"object":"environment","id":"env_1","auth_config":{"object":"auth_config","single_session_mode":true},"display_config":{"object":"display_config","application_name":"Tarvix"},"user_settings":{},"organization_settings":{"enabled":false}})";
}

std::string FakeFrontendApi::client_json(const std::string& client_id,
                                         const std::string& session_id) {
  std::string sessions = "[]";
  std::string active = "null";
  if (!session_id.empty()) {
    // The quotes are added here because the value without a session is a bare null. The same id
    // goes into the session object, so the active session is the one listed.
    active = "\"" + session_id + "\"";
    sessions =
        R"([{"object":"session","id":")" + session_id +
        R"(","status":"active","expire_at":1900000000000,"abandon_at":1900000000000,"last_active_at":1700000000000,"last_active_token":{"object":"token","jwt":"session-jwt-secret"},"last_active_organization_id":null,"actor":null,"user":{"object":"user","id":"user_1","first_name":"Ada","last_name":"Lovelace","email_addresses":[{"id":"idn_1","object":"email_address","email_address":"ada@example.com","linked_to":[]}],"organization_memberships":[]},"created_at":1700000000000,"updated_at":1700000000000}])";
  }
  return R"({"object":"client","id":")" + client_id + R"(","sessions":)" + sessions +
         R"(,"sign_in":null,"sign_up":null,"last_active_session_id":)" + active +
         R"(,"cookie_expires_at":null,"captcha_bypass":false,"created_at":1700000000000,"updated_at":1700000000000})";
}

std::string FakeFrontendApi::wrapped(const std::string& payload) {
  // The payload goes in as it is, so it must already be JSON text; a plain string would need its
  // own quotes.
  return R"({"response":)" + payload + R"(,"client":null})";
}

std::string FakeFrontendApi::error_body(const std::string& code) {
  return R"({"errors":[{"message":"failed","long_message":"failed","code":")" + code + R"("}]})";
}

}  // namespace tarvix::testing
