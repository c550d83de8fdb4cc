// The HTTP-fetch plugin's commands against plain HTTP peers on loopback.
#include "shell/plugins/http_plugin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "shell/application.h"
#include "support/backend_harness.h"
#include "support/fake_frontend_api.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeFrontendApi;
using testing::FakeResponse;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Headers as the page sends them: a list of [name, value] lists.
json pairs(const Headers& headers) {
  json out = json::array();
  for (const auto& [name, value] : headers) out.push_back(json::array({name, value}));
  return out;
}

const char* const kCommands[] = {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel_body",
                                 "fetch_cancel"};

extern "C" char** environ;

// Runs a program, its output discarded, until the end of the scope, then stops it.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &quiet, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Waits until it ends; its exit status.
  int wait() {
    int status = -1;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
};

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The plugin alone, its scope allowing the loopback peers except their "/denied" paths.
class HttpPluginTest : public ::testing::Test {
 protected:
  HttpPluginTest() {
    std::vector<shell::Grant> grants;
    for (const char* c : kCommands)
      grants.push_back({std::string("plugin:http|") + c, {"main"}, {}});
    auto plugin = std::make_unique<shell::HttpPlugin>(shell::UrlScope{
        {"http://127.0.0.1:*", "https://127.0.0.1:*"}, {"http://127.0.0.1:*/denied*"}});
    plugin_ = plugin.get();
    shell::AppBuilder builder;
    builder.plugin(std::move(plugin));
    app_ = std::make_unique<shell::Application>(std::move(builder), shell::PermissionSet(grants),
                                                dir_.path(), bus_, workers_);
  }
  ~HttpPluginTest() override {
    api_.reset();  // releases whatever still waits for the peer
    other_.reset();
    workers_.wait_idle();
  }

  CommandResult invoke(const std::string& command, json args) {
    std::promise<CommandResult> answer;
    app_->handle_call(Call{"plugin:http|" + command, std::move(args),
                           Responder([&](CommandResult r) { answer.set_value(std::move(r)); })});
    return answer.get_future().get();
  }
  json ok(const std::string& command, json args) {
    auto r = invoke(command, std::move(args));
    EXPECT_TRUE(r) << command << ": " << r.error();
    return r ? json::parse(r->text) : json();
  }
  static json config(const std::string& method, const std::string& url, json extra = {}) {
    json c = {{"method", method}, {"url", url}, {"headers", json::array()}, {"data", nullptr}};
    if (extra.is_object()) c.update(extra);
    return {{"clientConfig", c}};
  }
  // fetch and fetch_send: the head, or the error of either.
  CommandResult send(const json& args) {
    auto rid = invoke("fetch", args);
    if (!rid) return rid;
    return invoke("fetch_send", {{"rid", json::parse(rid->text)}});
  }
  json head(const std::string& method, const std::string& path, json extra = {}) {
    auto r = send(config(method, api_->url() + path, std::move(extra)));
    EXPECT_TRUE(r) << method << " " << path << ": " << r.error();
    return r ? json::parse(r->text) : json();
  }
  std::string body(const json& head) {
    std::string out;
    for (auto& b : ok("fetch_read_body", {{"rid", head["rid"]}}))
      out += static_cast<char>(b.get<int>());
    return out;
  }

  testing::TempDir dir_;
  shell::EventBus bus_;
  WorkerPool workers_;
  std::unique_ptr<FakeFrontendApi> api_ = std::make_unique<FakeFrontendApi>();
  std::unique_ptr<FakeFrontendApi> other_ = std::make_unique<FakeFrontendApi>();
  shell::HttpPlugin* plugin_ = nullptr;
  std::unique_ptr<shell::Application> app_;
};

TEST_F(HttpPluginTest, SendsThePagesHeadersAndAnswersEveryResponseHeader) {
  const Headers answered = {{"Set-Cookie", "a=1; Path=/"},
                            {"Set-Cookie", "b=2"},
                            {"Authorization", "Bearer next-token"},
                            {"X-Custom", "yes"}};
  api_->on("GET", "/page", FakeResponse{200, answered, "hello body"});
  for (int round = 0; round < 2; ++round) {
    json h = head("GET", "/page?x=1",
                  {{"headers", pairs({{"authorization", "Bearer page-token"},
                                      {"x-no-origin", "1"},
                                      {"User-Agent", "page-agent"},
                                      {"Origin", ""}})}});
    EXPECT_EQ(h["status"], 200);
    EXPECT_EQ(h["statusText"], "OK");
    EXPECT_EQ(h["url"], api_->url() + "/page?x=1");
    Headers got;
    for (auto& pair : h["headers"]) got.emplace_back(pair[0], pair[1]);
    for (const auto& expected : answered) {
      EXPECT_EQ(std::count(got.begin(), got.end(), expected), 1) << expected.second;
    }
    EXPECT_EQ(body(h), "hello body");
    // The id is forgotten once its body was read.
    auto again = invoke("fetch_read_body", {{"rid", h["rid"]}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "The resource id " + h["rid"].dump() + " is invalid.");
  }
  EXPECT_EQ(plugin_->open_resources(), 0u);
  auto sent = api_->requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.query, "x=1");
    EXPECT_EQ(r.header("authorization"), "Bearer page-token");
    EXPECT_EQ(r.header("user-agent"), "page-agent");
    EXPECT_EQ(r.header("x-no-origin"), "1");
    EXPECT_TRUE(r.has_header("origin"));
    EXPECT_EQ(r.header("origin"), "");
    EXPECT_FALSE(r.has_header("cookie")) << "no cookie engine";
    EXPECT_FALSE(r.has_header("expect"));
  }
}

TEST_F(HttpPluginTest, MethodsAndBodies) {
  std::string all_bytes;
  json all_bytes_json = json::array();
  for (int b = 0; b < 256; ++b) {
    all_bytes += static_cast<char>(b);
    all_bytes_json.push_back(b);
  }
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  struct Case {
    std::string method;
    json data;
    std::string sent_body;
    std::string answer;
    std::string read_body;  // what fetch_read_body gives
  };
  const Case cases[] = {
      {"GET", nullptr, "", "plain", "plain"},
      {"POST", all_bytes_json, all_bytes, "posted", "posted"},
      {"POST", nullptr, "", "empty post", "empty post"},
      {"PUT", json::array({1, 2, 3}), "\x01\x02\x03", "", ""},
      {"DELETE", nullptr, "", "gone", "gone"},
      {"PATCH", json::array({65}), "A", big, big},
      {"HEAD", nullptr, "", "not sent for HEAD", ""},
  };
  for (const auto& c : cases) {
    api_->on(c.method, "/thing", FakeResponse{201, {}, c.answer});
    json h = head(c.method, "/thing", {{"data", c.data}});
    EXPECT_EQ(h["status"], 201) << c.method;
    EXPECT_EQ(h["statusText"], "Created") << c.method;
    EXPECT_EQ(body(h), c.read_body) << c.method;
    const auto recorded = api_->requests().back();
    EXPECT_EQ(recorded.method, c.method);
    EXPECT_EQ(recorded.body, c.sent_body) << c.method;
    if (c.method == "POST" || c.method == "PUT") {
      EXPECT_EQ(recorded.header("content-length"), std::to_string(c.sent_body.size())) << c.method;
    }
  }
}

TEST_F(HttpPluginTest, FollowsRedirectsWithinTheScope) {
  const std::string here = api_->url();
  api_->on("GET", "/old", FakeResponse{302, {{"Location", "/new"}}, "moved"});
  api_->on("GET", "/new", FakeResponse{200, {{"X-At", "new"}}, "arrived"});
  api_->on("POST", "/new", FakeResponse{200, {}, "posted again"});
  api_->on("POST", "/form", FakeResponse{303, {{"Location", here + "/new"}}, ""});
  api_->on("POST", "/keep", FakeResponse{307, {{"Location", "new"}}, ""});
  api_->on("GET", "/away", FakeResponse{302, {{"Location", other_->url() + "/there"}}, ""});
  other_->on("GET", "/there", FakeResponse{200, {}, "other origin"});

  struct Case {
    std::string method;
    std::string path;
    std::string final_url;
    std::string final_method;
    std::string final_body;  // what the last peer received
    std::string answer;
  };
  const Case cases[] = {
      {"GET", "/old", here + "/new", "GET", "", "arrived"},
      {"POST", "/form", here + "/new", "GET", "", "arrived"},
      {"POST", "/keep", here + "/new", "POST", "\x07", "posted again"},
      {"GET", "/away", other_->url() + "/there", "GET", "", "other origin"},
  };
  for (const auto& c : cases) {
    const bool post = c.method == "POST";
    Headers headers = {{"Authorization", "Bearer page-token"}};
    if (post) headers.emplace_back("Content-Type", "x/y");
    json h = head(c.method, c.path,
                  {{"data", post ? json::array({7}) : json(nullptr)}, {"headers", pairs(headers)}});
    EXPECT_EQ(h["status"], 200) << c.path;
    EXPECT_EQ(h["url"], c.final_url) << c.path;
    EXPECT_EQ(body(h), c.answer) << c.path;
    const bool elsewhere = c.final_url.starts_with(other_->url());
    const auto last = (elsewhere ? other_ : api_)->requests().back();
    EXPECT_EQ(last.method, c.final_method) << c.path;
    EXPECT_EQ(last.body, c.final_body) << c.path;
    EXPECT_EQ(last.has_header("content-type"), c.final_method == "POST") << c.path;
    // The page's credentials stay with the origin they were meant for.
    EXPECT_EQ(last.has_header("authorization"), !elsewhere) << c.path;
  }
  EXPECT_EQ(plugin_->open_resources(), 0u);
}

TEST_F(HttpPluginTest, RefusesRedirectsOutsideTheScopeAndEndlessOnes) {
  const std::string here = api_->url();
  api_->on("GET", "/out", FakeResponse{302, {{"Location", "https://example.com/x"}}, ""});
  api_->on("GET", "/plain", FakeResponse{301, {{"Location", "http://localhost:1/x"}}, ""});
  api_->on("GET", "/in-denied", FakeResponse{302, {{"Location", "/denied/x"}}, ""});
  api_->on("GET", "/creds", FakeResponse{302, {{"Location", "http://u:secret@127.0.0.1:1/"}}, ""});
  api_->on("GET", "/loop", FakeResponse{302, {{"Location", "/loop"}}, ""});
  const std::pair<std::string, std::string> cases[] = {
      {"/out", "url not allowed on the configured scope: https://example.com/x"},
      {"/plain", "url not allowed on the configured scope: http://localhost:1/x"},
      {"/in-denied", "url not allowed on the configured scope: " + here + "/denied/x"},
      {"/creds", "url not allowed on the configured scope: http://127.0.0.1:1/"},
      {"/loop", "too many redirects"},
  };
  for (const auto& [path, error] : cases) {
    auto r = send(config("GET", here + path));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), error);
  }
  EXPECT_EQ(api_->count("GET", "/loop"), 21u) << "twenty redirects are followed";
  EXPECT_EQ(api_->count("GET", "/denied/x"), 0u);
  EXPECT_EQ(plugin_->open_resources(), 0u);
}

TEST_F(HttpPluginTest, RefusesBadRequestsAndUnknownIds) {
  const std::string here = api_->url();
  struct Case {
    json args;
    std::string error;
  };
  const Case at_fetch[] = {
      {config("GET", "https://example.com/"),
       "url not allowed on the configured scope: https://example.com/"},
      {config("GET", "HTTP://127.0.0.1:1/denied"),
       "url not allowed on the configured scope: http://127.0.0.1:1/denied"},
      {config("GET", "http://user:secret@127.0.0.1:1/a#frag"),
       "url not allowed on the configured scope: http://127.0.0.1:1/a"},
      {config("GET", "file:///etc/passwd"),
       "url not allowed on the configured scope: file:///etc/passwd"},
      {config("GET", "/relative"), "url not allowed on the configured scope: /relative"},
      {{{"clientConfig", {{"method", "GET"}}}},
       "invalid args `clientConfig` for command `fetch`: missing field `url`"},
      {config("GET", here, {{"headers", json::array({json::array({"only-a-name"})})}}),
       "invalid args `clientConfig` for command `fetch`: invalid length 1, expected a tuple of "
       "size 2"},
      {json::object(),
       "invalid args `clientConfig` for command `fetch`: command fetch missing required key "
       "clientConfig"},
  };
  for (const auto& c : at_fetch) {
    auto r = invoke("fetch", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  const Case at_send[] = {
      {config("GET / HTTP/1.1\r\nX-Injected: 1\r\n", here + "/v1/environment"),
       "invalid HTTP method"},
      {config("GET", here, {{"headers", pairs({{"X-A", "1\r\nX-Injected: 1"}})}}),
       "invalid value of HTTP header `X-A`"},
      {config("GET", here, {{"headers", pairs({{"X A", "1"}})}}), "invalid HTTP header name"},
      {config("GET", "http://127.0.0.1:1/"), "Couldn't connect to server"},
  };
  for (const auto& c : at_send) {
    auto r = send(c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(api_->requests().size(), 0u);

  for (const char* command :
       {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
    auto r = invoke(command, {{"rid", 999}});
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), "The resource id 999 is invalid.");
  }
  // A body is read only after the head, and a request is sent once.
  json rid = ok("fetch", config("GET", here + "/v1/environment"));
  EXPECT_FALSE(invoke("fetch_read_body", {{"rid", rid}}));
  json h = ok("fetch_send", {{"rid", rid}});
  EXPECT_FALSE(invoke("fetch_send", {{"rid", rid}}));
  EXPECT_EQ(body(h), FakeFrontendApi::environment_json());
  EXPECT_EQ(plugin_->open_resources(), 0u);
}

TEST_F(HttpPluginTest, CancelStopsARequestInFlightWithoutHoldingUpOthers) {
  const std::string here = api_->url();
  api_->on("GET", "/hang", FakeResponse{200, {}, "late", 60s});

  // Cancelled before it is sent.
  json rid = ok("fetch", config("GET", here + "/hang"));
  ok("fetch_cancel", {{"rid", rid}});
  EXPECT_EQ(invoke("fetch_send", {{"rid", rid}}).error(),
            "The resource id " + rid.dump() + " is invalid.");

  // Cancelled while it waits for the head; another request is answered meanwhile.
  rid = ok("fetch", config("GET", here + "/hang"));
  auto sending = std::async(std::launch::async, [&] {
    return invoke("fetch_send", {{"rid", rid}});
  });
  while (api_->count("GET", "/hang") == 0) std::this_thread::sleep_for(10ms);
  json h = head("GET", "/v1/environment");
  EXPECT_EQ(body(h), FakeFrontendApi::environment_json());
  EXPECT_EQ(sending.wait_for(0ms), std::future_status::timeout);
  ok("fetch_cancel", {{"rid", rid}});
  // The server holds its answer for a minute: only a cancel that does not reach the
  // request waits that long.
  ASSERT_EQ(sending.wait_for(20s), std::future_status::ready);
  auto r = sending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Request canceled");

  // A body dropped while it streams in.
  api_->on("GET", "/big", FakeResponse{200, {}, std::string(8 << 20, 'x')});
  h = head("GET", "/big");
  ok("fetch_cancel_body", {{"rid", h["rid"]}});
  EXPECT_FALSE(invoke("fetch_read_body", {{"rid", h["rid"]}}));
  EXPECT_EQ(plugin_->open_resources(), 0u);
}

// A body is bounded: one at the limit is read whole; one past it fails with a clear error,
// for the native client and for the page alike.
TEST_F(HttpPluginTest, ABodyPastTheLimitIsRefused) {
  const std::size_t limit = net::kMaxResponseBody;
  api_->on("GET", "/at-limit", FakeResponse{200, {}, std::string(limit, 'x')});
  api_->on("GET", "/past", FakeResponse{200, {}, std::string(limit + (1 << 20), 'y')});
  const net::UrlScope scope{{"http://127.0.0.1:*"}, {}};
  net::HttpRequestSpec spec;
  spec.url = api_->url() + "/at-limit";
  auto whole = net::http_fetch(spec, scope);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->body.size(), limit);
  spec.url = api_->url() + "/past";
  auto past = net::http_fetch(spec, scope);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "The response body exceeds the 32 MiB limit");

  json h = head("GET", "/past");
  EXPECT_EQ(h["status"], 200) << "the head comes before the body";
  auto body = invoke("fetch_read_body", {{"rid", h["rid"]}});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "The response body exceeds the 32 MiB limit");
  EXPECT_EQ(plugin_->open_resources(), 0u);
}

// A self-signed certificate for 127.0.0.1 in `dir`; the path of its PEM file.
std::string make_certificate(const std::filesystem::path& dir, const std::string& name) {
  const std::string cert = (dir / (name + ".pem")).string();
  const std::string key = (dir / (name + ".key")).string();
  EXPECT_EQ(Child({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                   "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"})
                .wait(),
            0);
  return cert;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(HttpPluginTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  const std::string cert = make_certificate(dir_.path(), "server");
  const std::string other = make_certificate(dir_.path(), "other");
  const std::uint16_t port = free_port();
  Child server({"openssl", "s_server", "-quiet", "-www", "-accept",
                "127.0.0.1:" + std::to_string(port), "-cert", cert, "-key",
                (dir_.path() / "server.key").string()});
  for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(10ms);
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto r = send(config("GET", url));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "SSL peer certificate or SSH remote key was not OK");

  // One extra trusted certificate admits its own holder and nobody else.
  const struct {
    const char* what;
    std::string extra;
    bool admitted;
  } cases[] = {{"another certificate", read_file(other), false},
               {"the server's certificate", read_file(cert), true},
               {"text that is no certificate", "not a certificate", false}};
  for (const auto& c : cases) {
    net::HttpRequestSpec spec;
    spec.url = url;
    spec.timeout = 10s;
    spec.extra_trusted_certificate = c.extra;
    auto answer = net::http_fetch(spec, net::UrlScope{{"https://127.0.0.1:*"}, {}});
    EXPECT_EQ(answer.ok(), c.admitted) << c.what << ": " << (answer ? "" : answer.error());
    if (answer) {
      EXPECT_EQ(answer->head.status, 200) << c.what;
    }
  }

  // The plugin hands its extra certificate to every request it makes.
  std::vector<shell::Grant> grants;
  for (const char* command : kCommands)
    grants.push_back({std::string("plugin:http|") + command, {"main"}, {}});
  shell::AppBuilder builder;
  builder.plugin(std::make_unique<shell::HttpPlugin>(net::UrlScope{{"https://127.0.0.1:*"}, {}},
                                                     read_file(cert)));
  shell::Application trusting(std::move(builder), shell::PermissionSet(grants), dir_.path(), bus_,
                              workers_);
  auto call = [&](const std::string& command, json args) {
    std::promise<CommandResult> answer;
    trusting.handle_call(
        Call{"plugin:http|" + command, std::move(args),
             Responder([&](CommandResult result) { answer.set_value(std::move(result)); })});
    return answer.get_future().get();
  };
  auto rid = call("fetch", config("GET", url));
  ASSERT_TRUE(rid) << rid.error();
  auto sent = call("fetch_send", json{{"rid", json::parse(rid->text)}});
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(json::parse(sent->text)["status"], 200);
  workers_.wait_idle();
}

TEST(HttpPluginScope, TheProgramsScopeAdmitsHttpsOnly) {
  testing::BackendHarness h;
  auto fetch = [&](const std::string& url) {
    return h.invoke(
        "plugin:http|fetch",
        {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", json::array()}}}});
  };
  const std::pair<std::string, std::string> refused[] = {
      {"http://example.com/", "url not allowed on the configured scope: http://example.com/"},
      {"ws://example.com/", "url not allowed on the configured scope: ws://example.com/"},
      {"https://token:secret@Example.COM/x",
       "url not allowed on the configured scope: https://example.com/x"},
  };
  for (const auto& [url, error] : refused) {
    auto r = fetch(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), error);
  }
  for (const char* url :
       {"https://any.example.org/x", "HTTPS://Clerk.Example.COM/v1/client?_is_native=1"}) {
    auto r = fetch(url);
    ASSERT_TRUE(r) << url << ": " << r.error();
    EXPECT_TRUE(h.invoke("plugin:http|fetch_cancel", {{"rid", json::parse(r->text)}}));
  }
}

}  // namespace
}  // namespace tarvix
