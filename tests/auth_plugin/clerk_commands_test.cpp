// The authentication plugin's commands and its event bridge, against a stand-in for the
// frontend API over HTTP on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "auth_plugin/auth_event.h"
#include "auth_plugin/clerk_app.h"
#include "auth_plugin/clerk_plugin.h"
#include "auth_plugin/commands.h"
#include "shell/plugins/store_plugin.h"
#include "support/backend_harness.h"
#include "support/fake_frontend_api.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::BackendHarness;
using testing::FakeFrontendApi;
using testing::FakeResponse;
using testing::RecordedEvent;

// Drives the plugin's commands and compares the answers with their side effects: requests recorded
// by the fake service, events on the bus, entries in the store and lines on stderr. A typical test
// sets routes on the fake, builds a harness that points at it, and invokes initialize, which loads
// the environment and the client and registers the listener. The page and the plugin emit under
// this same event name, so event counts include both sides. A dropped page event therefore adds
// one record and an answered one adds two.
constexpr const char* kEvent = "plugin-clerk-auth-cb";

// The fake has to exist before the options are made, because its address is read here. Routes can
// still be changed later, and tests do so between a failed load and the next. The 10 s limit
// leaves room for answers the fake holds back for 300 ms.
testing::HarnessOptions options_for(const FakeFrontendApi& api,
                                    std::filesystem::path data_dir = {}) {
  testing::HarnessOptions o;
  o.data_dir = std::move(data_dir);
  o.auth.proxy_url = api.url();
  o.auth.request_timeout = 10s;
  return o;
}

// Copies the plugin's events out of everything recorded, without telling apart who emitted them;
// only the payload's source does that.
std::vector<RecordedEvent> auth_events(BackendHarness& h) {
  std::vector<RecordedEvent> out;
  for (auto& e : h.events().all()) {
    if (e.name == kEvent) out.push_back(e);
  }
  return out;
}

// Pastes client and rest in as raw JSON text, so a test can send wrong types or broken JSON. A
// client of null and the default rest give
// {"source":"main","payload":{"client":null,"session":null}}. A caller's own rest must begin with
// a comma and replaces the session field.
std::string page_event(const std::string& source, const std::string& client,
                       const std::string& rest = R"(,"session":null)") {
  return R"({"source":")" + source + R"(","payload":{"client":)" + client + rest + "}}";
}

// A missing entry fails the test and still returns null, so the caller can go on. An entry that
// holds JSON null also returns null but without a failure, and that is how a cleared header is
// told from one that was never stored.
json stored_entry(BackendHarness& h, const std::string& key) {
  auto store = h.app().state<shell::StoreCollection>()->open("clerk-store", 100ms);
  auto value = (*store)->get(key);
  EXPECT_TRUE(value && value->has_value()) << key;
  // Going through text turns the store's value into a plain json, whatever JSON type the store
  // keeps.
  return value && value->has_value() ? json::parse((**value).dump()) : json();
}

TEST(ClerkInitialize, AnswersTheLoadedObjectsAndTheKey) {
  FakeFrontendApi api;
  BackendHarness h(options_for(api));
  auto r = h.invoke("plugin:clerk|initialize");
  ASSERT_TRUE(r) << r.error();
  // An ordered parse keeps the keys as they stand in the text. A plain json would sort them, and
  // the order checks below would say nothing about the answer.
  auto answer = nlohmann::ordered_json::parse(r->text);
  std::vector<std::string> keys;
  for (auto& [k, v] : answer.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"environment", "client", "publishableKey"}));
  EXPECT_EQ(answer["environment"]["id"], "env_1");
  EXPECT_EQ(answer["client"]["id"], "client_1");
  EXPECT_EQ(answer["publishableKey"], "pk_live_Y2xlcmsudGFydml4LmlvJA");
  // The service's own key order is kept.
  EXPECT_EQ(answer["client"].begin().key(), "object");

  // Runs over every recorded request, so one step of the load that leaves out the native flag or
  // sends a cookie is named by its path.
  for (const auto& req : api.requests()) {
    EXPECT_NE(req.query.find("_is_native=1"), std::string::npos) << req.path;
    EXPECT_FALSE(req.has_header("cookie"));
  }
  EXPECT_EQ(api.count("GET", "/v1/environment"), 1u);
  EXPECT_EQ(api.count("GET", "/v1/client"), 1u);
  EXPECT_EQ(api.count("POST", "/v1/dev_browser"), 0u) << "a live key has no development browser";

  // The header the service issued is kept and shared with the page.
  EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"),
            FakeFrontendApi::kIssuedHeader);

  // The listener's first event: the native source tag and the loaded client.
  auto events = auth_events(h);
  // This one event comes from initialize itself, so later counts in other tests start from one.
  ASSERT_EQ(events.size(), 1u);
  auto event = json::parse(events[0].payload);
  EXPECT_EQ(event["source"], auth::kNativeSource);
  EXPECT_EQ(event["payload"]["client"]["id"], "client_1");
  EXPECT_TRUE(event["payload"]["session"].is_null());
}

TEST(ClerkInitialize, OverlappingCallsLoadOnceAndRegisterOnce) {
  FakeFrontendApi api;
  // Holding the environment back for 300 ms keeps the first load running while the other two calls
  // arrive; without it they could run one after another and never overlap.
  api.on("GET", "/v1/environment",
         FakeResponse{200, {}, FakeFrontendApi::environment_json(), 300ms});
  BackendHarness h(options_for(api));
  std::vector<std::future<CommandResult>> calls;
  for (int i = 0; i < 3; ++i) {
    // The async policy is needed: with the default one a call may be put off until get(), and the
    // three would then run in turn.
    calls.push_back(
        std::async(std::launch::async, [&] { return h.invoke("plugin:clerk|initialize"); }));
  }
  std::vector<std::string> answers;
  for (auto& c : calls) {
    auto r = c.get();
    ASSERT_TRUE(r) << r.error();
    answers.push_back(r->text);
  }
  // The callers that waited get the very text of the one load, not just an equal object.
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[1], answers[2]);
  EXPECT_EQ(api.count("GET", "/v1/environment"), 1u);
  EXPECT_EQ(auth_events(h).size(), 1u);

  // A later call (a reloaded page) loads nothing and registers nothing more.
  ASSERT_TRUE(h.invoke("plugin:clerk|initialize"));
  EXPECT_EQ(api.count("GET", "/v1/environment"), 1u);
  // c2 differs from the loaded client, so the listener has a reason to answer.
  h.app().bus().emit_from_page(kEvent, page_event("main", FakeFrontendApi::client_json("c2")));
  // One event from the first initialize, the page's own and one answer make three.
  EXPECT_EQ(auth_events(h).size(), 3u) << "the page's event and exactly one answer";
}

// Each case breaks one step, checks that nothing was registered, then mends the route and calls
// again on the same harness. This shows that a failure is not remembered as the result of the
// load.
TEST(ClerkInitialize, AFailedLoadIsReportedAndTheNextCallLoadsAgain) {
  struct Case {
    std::string name;
    std::string method, path;
    FakeResponse failure;
    // The text names the step that failed and not the cause: a 500, a refused native API and a
    // timeout all read the same for the environment.
    std::string error;
  };
  const Case cases[] = {
      {"environment 500",
       "GET",
       "/v1/environment",
       {500, {}, "oops"},
       "Failed to load Clerk environment"},
      {"native API off",
       "GET",
       "/v1/environment",
       {400, {}, FakeFrontendApi::error_body("native_api_disabled")},
       "Failed to load Clerk environment"},
      {"client 401",
       "GET",
       "/v1/client",
       {401, {}, FakeFrontendApi::error_body("unauthorized")},
       "Failed to load Clerk client"},
      {"client not JSON", "GET", "/v1/client", {200, {}, "<html>"}, "Failed to load Clerk client"},
      {"service hangs",
       "GET",
       "/v1/environment",
       {200, {}, FakeFrontendApi::environment_json(), 120s},
       "Failed to load Clerk environment"},
  };
  // A new fake and harness for each case keep the request and event counts apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrontendApi api;
    api.on(c.method, c.path, c.failure);
    testing::HarnessOptions o = options_for(api);
    // Short enough to keep the hanging case quick, long enough for a busy machine's answers.
    o.auth.request_timeout = 3s;
    BackendHarness h(o);
    auto r = h.invoke("plugin:clerk|initialize");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(auth_events(h).empty()) << "nothing registered after a failed load";
    // The page's events are not read yet.
    h.app().bus().emit_from_page(kEvent, page_event("main", FakeFrontendApi::client_json("c9")));
    // Only the page's own event is there; an answer would make it two.
    EXPECT_EQ(auth_events(h).size(), 1u);

    // Only the route that was broken is given a sound answer; the other one worked from the start.
    if (c.path == "/v1/client") {
      api.on("GET", "/v1/client",
             FakeResponse{
                 200, {}, FakeFrontendApi::wrapped(FakeFrontendApi::client_json("client_1"))});
    } else {
      api.on("GET", "/v1/environment", FakeResponse{200, {}, FakeFrontendApi::environment_json()});
    }
    auto again = h.invoke("plugin:clerk|initialize");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(json::parse(again->text)["client"]["id"], "client_1");
    // The page's event from before and the one the successful load emits. The earlier page event
    // is not answered afterwards.
    ASSERT_EQ(auth_events(h).size(), 2u) << "the listener registered by the successful load";
  }
}

TEST(ClerkInitialize, ANewInstallationGetsAClientMadeByTheService) {
  FakeFrontendApi api;
  // The service knows no client yet: the request succeeds but its wrapped answer is null. That is
  // no failure; the plugin goes on to ask for a new client with POST.
  api.on("GET", "/v1/client", FakeResponse{200, {}, FakeFrontendApi::wrapped("null")});
  api.on("POST", "/v1/client",
         FakeResponse{200,
                      {{"Authorization", "Bearer fresh"}},
                      FakeFrontendApi::wrapped(FakeFrontendApi::client_json("client_new"))});
  BackendHarness h(options_for(api));
  auto answer = h.call_ok("plugin:clerk|initialize");
  EXPECT_EQ(answer["client"]["id"], "client_new");
  // The header that came with the POST answer is the one kept, so the new client and its
  // authorization belong together.
  EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer fresh");
}

// With a test key the load has one more step in front. Its token has to reach every later request
// as a query parameter, and if the step fails the load ends there.
TEST(ClerkInitialize, ADevelopmentKeyOpensADevelopmentBrowserFirst) {
  struct Case {
    FakeResponse dev_browser;
    bool loads;
  };
  const Case cases[] = {{{200, {}, R"({"id":"dvb_1","token":"dev-token"})"}, true},
                        {{500, {}, "down"}, false}};
  for (const auto& c : cases) {
    FakeFrontendApi api;
    api.on("POST", "/v1/dev_browser", c.dev_browser);
    auth::ClerkPluginOptions options;
    options.publishable_key = "pk_test_bG9jYWwtZGV2LmNsZXJrLmFjY291bnRzLmRldiQ";
    options.proxy_url = api.url();
    testing::ClerkApp app(std::move(options));
    ASSERT_TRUE(app.app().start());
    // Calls the function behind the command directly, so no permission or argument handling takes
    // part.
    auto r = auth::initialize(app.app());
    if (!c.loads) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Failed to load development browser");
      // No environment request was made, so the load stopped at the development browser and did
      // not go on without a token.
      EXPECT_EQ(api.count("GET", "/v1/environment"), 0u);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    for (const auto& req : api.requests()) {
      // This request fetches the token, so it cannot carry it yet.
      if (req.path == "/v1/dev_browser") continue;
      EXPECT_NE(req.query.find("__clerk_db_jwt=dev-token"), std::string::npos) << req.path;
    }
  }
}

TEST(ClerkInitialize, RecordsNativeApiDisabled) {
  FakeFrontendApi api;
  api.on("GET", "/v1/environment",
         FakeResponse{403, {}, FakeFrontendApi::error_body("native_api_disabled")});
  // Guards records, because the sink may be called on another thread than the one that reads them.
  // Both are declared before the app and so outlive it, which the sink's captures by reference
  // need.
  std::mutex m;
  std::vector<std::string> records;
  auth::ClerkPluginOptions options;
  options.publishable_key = "pk_live_Y2xlcmsudGFydml4LmlvJA";
  options.proxy_url = api.url();
  options.log_sink = [&](auth::LogLevel level, const std::string& text) {
    std::lock_guard lk(m);
    // Other levels are let through unrecorded, so the count below is about errors alone.
    if (level == auth::LogLevel::error) records.push_back(text);
  };
  testing::ClerkApp app(std::move(options));
  ASSERT_TRUE(app.app().start());
  EXPECT_FALSE(auth::initialize(app.app()));
  // Declared after the app, so the lock is released before the app is destroyed and a late log
  // line cannot block on it.
  std::lock_guard lk(m);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("The Native API is disabled for this instance."), std::string::npos);
}

// An answer nested deeper than any object of the service fails its step of the load
// before anything recursive reads it; a later sound answer loads.
TEST(ClerkInitialize, AnAnswerNestedTooDeeplyFailsTheLoadWithALine) {
  // The environment with `arrays` nested arrays in one field: 1 + arrays levels.
  auto environment = [](std::size_t arrays) {
    std::string env = FakeFrontendApi::environment_json();
    // Inserts in front of the last character, the object's closing brace, so the result is still
    // one JSON object. With two arrays the added field reads "deep":[[]].
    env.insert(env.size() - 1, R"(,"deep":)" + std::string(arrays, '[') + std::string(arrays, ']'));
    return env;
  };
  struct Case {
    std::string name;
    std::string path;
    std::string body;
    std::string error;  // empty: loads
  };
  // Never closed, so it is not JSON at all. It is still refused with the message about depth,
  // which shows that the depth is measured before a full parse could reject the text.
  const std::string deep(50000, '[');
  // The limit is 64 levels and includes the 64th: the object and 63 arrays make 64 and load, the
  // object and 64 arrays make 65 and fail. The cases of 50,000 would strain the stack of a
  // recursive reader.
  const Case cases[] = {
      {"environment at the limit", "/v1/environment", environment(63), ""},
      {"environment a level deeper", "/v1/environment", environment(64),
       "Failed to load Clerk environment"},
      {"environment 50,000 deep", "/v1/environment", environment(50000),
       "Failed to load Clerk environment"},
      {"client 50,000 deep", "/v1/client",
       FakeFrontendApi::wrapped(std::string(50000, '[') + std::string(50000, ']')),
       "Failed to load Clerk client"},
      {"unclosed brackets", "/v1/client", deep, "Failed to load Clerk client"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrontendApi api;
    api.on("GET", c.path, FakeResponse{200, {}, c.body});
    BackendHarness h(options_for(api));
    ::testing::internal::CaptureStderr();
    auto r = h.invoke("plugin:clerk|initialize");
    // Capture ends before the assertions, so the text holds only what initialize printed.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      // The deepest accepted value comes back whole, not cut at the limit.
      EXPECT_EQ(json::parse(r->text)["environment"]["deep"].dump(),
                std::string(63, '[') + std::string(63, ']'));
      EXPECT_EQ(printed, "");
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // Compared as a whole, so the line must appear exactly once and with nothing of the refused
    // answer in it.
    EXPECT_EQ(printed, "Refused the answer to GET " + c.path +
                           ": The authentication service's answer nests more than 64 levels "
                           "deep\n");
    api.on("GET", c.path,
           FakeResponse{200,
                        {},
                        c.path == "/v1/client"
                            ? FakeFrontendApi::wrapped(FakeFrontendApi::client_json("client_1"))
                            : FakeFrontendApi::environment_json()});
    auto again = h.invoke("plugin:clerk|initialize");
    ASSERT_TRUE(again) << again.error();
  }
}

// Checks the header first through the commands and then in the file on disk, where the entry's
// name is readable but its value is not.
TEST(ClerkHeader, IsSharedAndSealedAtRest) {
  FakeFrontendApi api;
  api.on("GET", "/v1/client",
         FakeResponse{200, {}, FakeFrontendApi::wrapped(FakeFrontendApi::client_json("c1"))});
  testing::TempDir dir;
  {
    BackendHarness h(options_for(api, dir.path()));
    EXPECT_TRUE(h.call_ok("plugin:clerk|get_client_authorization_header").is_null());
    EXPECT_TRUE(
        h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer page-token"}})
            .is_null());
    EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer page-token");
    // Gives the store time to write its file before the harness goes and the file is read.
    std::this_thread::sleep_for(250ms);
  }
  std::ifstream in(dir.path() / "clerk-store");
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("__clerk_authorization_header"), std::string::npos) << file;
  EXPECT_EQ(file.find("page-token"), std::string::npos) << "the header is sealed at rest";
}

TEST(ClerkHeader, SurvivesARestartAndIsPresentedOnTheNextLoad) {
  FakeFrontendApi api;
  // This answer carries no Authorization header, so it gives the plugin nothing to put in place of
  // the kept one.
  api.on("GET", "/v1/client",
         FakeResponse{200, {}, FakeFrontendApi::wrapped(FakeFrontendApi::client_json("c1"))});
  testing::TempDir dir;
  // Both harnesses use this one credential store, as a restart on the same machine would. It is
  // declared outside the inner scope because it must outlive the first harness and still hold what
  // that one put there.
  testing::MemoryCredentialStore keyring;
  auto o = options_for(api, dir.path());
  o.secrets = &keyring;
  {
    BackendHarness h(o);
    h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer kept"}});
    std::this_thread::sleep_for(250ms);
  }
  // A second harness on the same directory and credentials; the first is already destroyed, so the
  // header can only come from what was saved.
  BackendHarness h(o);
  EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer kept");
  ASSERT_TRUE(h.invoke("plugin:clerk|initialize"));
  auto requests = api.requests();
  ASSERT_FALSE(requests.empty());
  // The first request is included, so the header was read from the store before the load began and
  // was not picked up from an answer on the way.
  for (const auto& req : requests)
    EXPECT_EQ(req.header("authorization"), "Bearer kept") << req.path;

  // Cleared: answered as null and stored as JSON null.
  h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", nullptr}});
  EXPECT_TRUE(h.call_ok("plugin:clerk|get_client_authorization_header").is_null());
  EXPECT_TRUE(stored_entry(h, "__clerk_authorization_header").is_null());
  // An empty text is kept as it is.
  h.call_ok("plugin:clerk|set_client_authorization_header", json::object());
  h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", ""}});
  EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "");
}

TEST(ClerkHeader, AWrongArgumentTypeIsRefusedAndNothingStored) {
  FakeFrontendApi api;
  BackendHarness h(options_for(api));
  h.call_ok("plugin:clerk|set_client_authorization_header", {{"header", "Bearer before"}});
  // Null is not in this list because it is a valid value that clears the header.
  for (const json& bad : {json(5), json(true), json::array(), json::object()}) {
    auto r = h.invoke("plugin:clerk|set_client_authorization_header", {{"header", bad}});
    ASSERT_FALSE(r);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves open
    // the part that differs with the type.
    EXPECT_EQ(
        r.error().rfind("invalid args `header` for command `set_client_authorization_header`: "
                        "invalid type: ",
                        0),
        0u)
        << r.error();
  }
  // A refused call must leave the earlier header in place, not clear it.
  EXPECT_EQ(h.call_ok("plugin:clerk|get_client_authorization_header"), "Bearer before");
}

// Names are matched exactly: another letter case, a trailing blank or the beginning of a real
// command's name do not count. False tells the shell that the call was not taken.
TEST(ClerkCommands, OtherNamesAreLeftToTheShell) {
  FakeFrontendApi api;
  BackendHarness h(options_for(api));
  for (const std::string name : {"Initialize", "initialize ", "get_client", ""}) {
    Call call{name, json::object(), Responder([](CommandResult) {})};
    EXPECT_FALSE(auth::clerk_invoke_handler(h.app(), call)) << name;
  }
}

// Starts each test from a finished initialize: client_1 is loaded, the listener is registered and
// one event is recorded. The tests then send page events and judge them by the number of new
// records and by the client the plugin holds.
class ClerkEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = h_.invoke("plugin:clerk|initialize");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(auth_events(h_).size(), 1u);
  }
  // Returns how many records one page event adds: 1 means it was dropped or changed nothing, 2
  // means it was answered. The count is taken as soon as emit_from_page returns, so it relies on
  // the answer being emitted before that.
  std::size_t send(const std::string& event) {
    const std::size_t before = auth_events(h_).size();
    h_.app().bus().emit_from_page(kEvent, event);
    return auth_events(h_).size() - before;
  }
  // Reads the client held in memory by the plugin, not the copy in the store, which stored_entry
  // reads.
  std::string native_client_id() {
    return auth::read_clerk_state(h_.app()).client->client()->at("id").get<std::string>();
  }
  // Must stay above h_, whose initialiser reads the fake's address; it is also destroyed after h_,
  // so the service outlives the plugin's requests.
  FakeFrontendApi api_;
  BackendHarness h_{options_for(api_)};
};

TEST_F(ClerkEvents, ANewClientFromThePageIsStoredAndAnsweredOnce) {
  const std::string client = FakeFrontendApi::client_json("client_page", "sess_1");
  EXPECT_EQ(send(page_event("main", client)), 2u) << "the page's own and one answer";
  auto answer = json::parse(auth_events(h_).back().payload);
  EXPECT_EQ(answer["source"], auth::kNativeSource);
  EXPECT_EQ(answer["payload"]["client"]["id"], "client_page");
  // The page sent a null session, so the session and user in the answer are taken from the
  // client's own data.
  EXPECT_EQ(answer["payload"]["session"]["id"], "sess_1");
  EXPECT_EQ(answer["payload"]["user"]["id"], "user_1");
  EXPECT_TRUE(answer["payload"]["organization"].is_null());
  EXPECT_EQ(native_client_id(), "client_page");
  // The client is also written to the store, not only held in memory.
  EXPECT_EQ(stored_entry(h_, "__clerk_client")["id"], "client_page");

  // The same client again, even with its keys in another order: nothing comes back.
  auto reordered = json::parse(client);  // sorted keys
  // Clients are compared by value, not by text. Without that, two sides that order keys
  // differently would keep answering each other.
  EXPECT_EQ(send(page_event("main", reordered.dump())), 1u);
}

TEST_F(ClerkEvents, DroppedEvents) {
  // Sound in itself and different from client_1, so if a case were let through the held id would
  // change.
  const std::string other = FakeFrontendApi::client_json("client_x");
  const std::string cases[] = {
      page_event(auth::kNativeSource, other),                             // own source tag
      R"({"source":"main","payload":{"session":null}})",                  // no client
      page_event("main", R"({"id":"client_x","sessions":"none"})"),       // wrong type
      page_event("main", R"({"id":7,"sessions":[]})"),                    // wrong type
      page_event("main", other, R"(,"user":{"id":"u","first_name":5})"),  // wrong type
      page_event("main", other) + " trailing",                            // not one object
      "not json",
  };
  for (const auto& e : cases) {
    // One record is the page's own event. Dropping the plugin's own source tag matters most, since
    // its answers travel under the same name and would otherwise be read back as new events.
    EXPECT_EQ(send(e), 1u) << e;
    EXPECT_EQ(native_client_id(), "client_1") << e;
  }
}

TEST_F(ClerkEvents, AnEventNestedTooDeeplyIsDroppedWithADiagnostic) {
  // The event, its payload, the client and its sign_in make four levels.
  auto nested_client = [](const std::string& id, std::size_t arrays) {
    std::string client = FakeFrontendApi::client_json(id);
    const std::string sign_in = R"("sign_in":null)";
    // The replaced text must occur in the fake's client; if it did not, find would give npos and
    // replace would throw, so the test cannot pass on an unchanged client.
    client.replace(
        client.find(sign_in), sign_in.size(),
        R"("sign_in":{"deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}");
    return client;
  };
  ::testing::internal::CaptureStderr();
  // Four levels and 60 arrays make 64, the deepest event still read.
  EXPECT_EQ(send(page_event("main", nested_client("client_at_limit", 60))), 2u);
  EXPECT_EQ(native_client_id(), "client_at_limit");
  // 61 arrays make 65 levels, one too many; 100,000 check that the depth is found without deep
  // recursion.
  for (std::size_t arrays : {61, 100000}) {
    EXPECT_EQ(send(page_event("main", nested_client("client_deep", arrays))), 1u) << arrays;
    EXPECT_EQ(native_client_id(), "client_at_limit") << arrays;
  }
  const std::string line = "Dropped a plugin-clerk-auth-cb event nested more than 64 levels deep\n";
  // One line for each of the two dropped events and none for the one at the limit.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
}

TEST_F(ClerkEvents, AnEventWithoutSessionIsRead) {
  // The session key is absent here, while page_event sends it as null by default. Both forms are
  // read and answered.
  EXPECT_EQ(send(R"({"source":"main","payload":{"client":)" +
                 FakeFrontendApi::client_json("client_y") + "}}"),
            2u);
  EXPECT_EQ(native_client_id(), "client_y");
}

}  // namespace
}  // namespace tarvix
