/*
 * Loads the environment and client objects from the frontend API, keeps them in memory and in an
 * optional store, and tells listeners when the client changes. A client is created unloaded;
 * loading fetches everything first and publishes it under the mutex at the end. The authorization
 * header is read before the environment and client requests and replaced by the one a client
 * answer carries. The mutex is not recursive, so network calls and listeners run without it, while
 * store access may happen under it.
 */
#include "auth_plugin/clerk_client.h"

namespace tarvix::auth {

namespace {

constexpr const char* kClientKey = "client";
constexpr const char* kEnvironmentKey = "environment";
constexpr const char* kHeaderKey = "authorization_header";
constexpr const char* kDevBrowserKey = "dev_browser";

// The payload of a frontend API answer: its "response" member when it is wrapped.
ApiObject payload_of(const ApiObject& body) {
  if (body.is_object() && body.contains("response")) return body["response"];
  return body;
}

std::string base_url_for(const ClientConfig& config, const PublishableKey& key) {
  if (config.proxy_url && !config.proxy_url->empty()) return *config.proxy_url;
  if (config.domain && !config.domain->empty()) return "https://" + *config.domain;
  return "https://" + key.frontend_api;
}

// Equal as JSON values, whatever the order of their keys.
bool same_object(const ApiObject& a, const ApiObject& b) {
  // ApiObject compares objects in key order, so both sides are parsed again into the sorted type:
  // {"a":1,"b":2} and {"b":2,"a":1} then count as equal.
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

}  // namespace

Result<std::shared_ptr<ClerkClient>> ClerkClient::create(ClientConfig config) {
  TRY_ASSIGN(PublishableKey key, decode_publishable_key(config.publishable_key));
  // Built in its own statement because it reads the configuration, which the next one moves from.
  FrontendApi api(base_url_for(config, key), config.request_timeout,
                  config.extra_trusted_certificate);
  return std::shared_ptr<ClerkClient>(new ClerkClient(std::move(config), std::move(key), api));
}

ClerkClient::ClerkClient(ClientConfig config, PublishableKey key, FrontendApi api)
    : config_(std::move(config)), key_(std::move(key)), api_(std::move(api)) {}

bool ClerkClient::loaded() const {
  std::lock_guard lk(m_);
  return loaded_;
}

// Does nothing without a store. It takes no lock itself, so it can be called with or without m_
// held.
void ClerkClient::store_set(const std::string& name, const ApiObject& value) {
  if (config_.store) config_.store->set(kStoreKeyPrefix + name, value);
}

void ClerkClient::report_native_api_disabled(const ApiResponse& response) const {
  if (response.first_error_code() != "native_api_disabled") return;
  config_.logger.error(
      "The Native API is disabled for this instance. Go to Clerk Dashboard > Configure > "
      "Native applications to enable it.");
}

// An answer without a header, or with an empty one, leaves the current header in place. Must not
// be called with m_ held, since the setter locks it.
void ClerkClient::absorb_header(const ApiResponse& response) {
  if (response.authorization && !response.authorization->empty()) {
    set_authorization_header(response.authorization);
  }
}

QueryParams ClerkClient::dev_query(const std::optional<std::string>& dev_browser) const {
  if (!dev_browser) return {};
  return {{"__clerk_db_jwt", *dev_browser}};
}

Result<std::string> ClerkClient::load_dev_browser() {
  const Error failed = fail("Failed to load development browser");
  if (config_.store) {
    // A token kept from an earlier run is reused without a request; a stored value that is not
    // text is ignored and a new one is fetched.
    if (auto stored = config_.store->get(kStoreKeyPrefix + std::string(kDevBrowserKey));
        stored && stored->is_string()) {
      return stored->get<std::string>();
    }
  }
  auto response = api_.request("POST", "/v1/dev_browser", {}, std::nullopt);
  if (!response || !response->ok()) {
    if (response) report_native_api_disabled(*response);
    return failed;
  }
  ApiObject body = payload_of(response->body);
  std::string token;
  // "token" is preferred and "id" is the fallback when "token" is absent or not text.
  for (const char* name : {"token", "id"}) {
    if (body.is_object() && body.contains(name) && body[name].is_string()) {
      token = body[name].get<std::string>();
      break;
    }
  }
  if (token.empty()) return failed;
  store_set(kDevBrowserKey, token);
  return token;
}

Result<ApiObject> ClerkClient::fetch_client(const std::optional<std::string>& dev_browser) {
  const Error failed = fail("Failed to load Clerk client");
  auto response = api_.request("GET", "/v1/client", dev_query(dev_browser), authorization_header());
  if (!response) return failed;
  // Done before the status check, so a header sent with a failing answer is kept too, and the POST
  // below already uses the one this GET returned.
  absorb_header(*response);
  if (!response->ok()) {
    report_native_api_disabled(*response);
    return failed;
  }
  ApiObject client = payload_of(response->body);
  if (client.is_null()) {
    // No client yet for this installation: the service makes one.
    response = api_.request("POST", "/v1/client", dev_query(dev_browser), authorization_header());
    if (!response) return failed;
    absorb_header(*response);
    if (!response->ok()) {
      report_native_api_disabled(*response);
      return failed;
    }
    client = payload_of(response->body);
  }
  if (!client.is_object()) return failed;
  return client;
}

Status ClerkClient::load() {
  std::optional<std::string> dev_browser;
  // Only development keys need this token; for others dev_browser stays empty and the query has no
  // parameters.
  if (key_.development) {
    TRY_ASSIGN(dev_browser, load_dev_browser());
  }
  auto env_response =
      api_.request("GET", "/v1/environment", dev_query(dev_browser), authorization_header());
  if (!env_response || !env_response->ok()) {
    if (env_response) report_native_api_disabled(*env_response);
    return fail("Failed to load Clerk environment");
  }
  ApiObject environment = payload_of(env_response->body);
  if (!environment.is_object()) return fail("Failed to load Clerk environment");
  TRY_ASSIGN(ApiObject client, fetch_client(dev_browser));

  store_set(kEnvironmentKey, environment);
  store_set(kClientKey, client);
  // Locked only now, after both fetches succeeded, so a failure above leaves the objects in memory
  // and loaded_ as they were, and readers never see a new environment beside an old client.
  std::lock_guard lk(m_);
  environment_ = std::move(environment);
  client_ = std::move(client);
  loaded_ = true;
  return {};
}

Result<ApiObject> ClerkClient::client() const {
  std::lock_guard lk(m_);
  if (!loaded_) return fail("Clerk state not loaded");
  if (client_.is_null()) return fail("Missing client");
  return client_;
}

Result<ApiObject> ClerkClient::environment() const {
  std::lock_guard lk(m_);
  if (!loaded_) return fail("Clerk state not loaded");
  if (environment_.is_null()) return fail("Missing environment");
  return environment_;
}

std::optional<std::string> ClerkClient::stored_header() {
  if (!config_.store) return std::nullopt;
  auto stored = config_.store->get(kStoreKeyPrefix + std::string(kHeaderKey));
  // Null is what clearing the header writes, so it means none and is not logged as an error.
  if (!stored || stored->is_null()) return std::nullopt;
  if (!stored->is_string()) {
    config_.logger.error("Failed to parse stored authorization header");
    return std::nullopt;
  }
  return stored->get<std::string>();
}

std::optional<std::string> ClerkClient::authorization_header() {
  std::lock_guard lk(m_);
  // Expects m_ to be held around the store read. A found header is cached; while there is none,
  // each call asks the store again.
  if (!header_) header_ = stored_header();
  return header_;
}

void ClerkClient::set_authorization_header(std::optional<std::string> header) {
  std::lock_guard lk(m_);
  header_ = std::move(header);
  // Written under the same lock as the memory copy, so concurrent setters reach the store in the
  // same order.
  store_set(kHeaderKey, header_ ? ApiObject(*header_) : ApiObject(nullptr));
}

void ClerkClient::set_client(ApiObject client) {
  std::vector<AuthListener> listeners;
  std::optional<AuthState> state;
  {
    std::lock_guard lk(m_);
    // Ignored before loading. An equal client returns here as well, so sending back the same state
    // does not set off another round of notifications.
    if (!loaded_ || same_object(client, client_)) return;
    client_ = std::move(client);
    store_set(kClientKey, client_);
    listeners = listeners_;
    state = state_of(client_);
  }
  // Called on copies after the lock is released, because a listener that calls client() or
  // add_listener() would otherwise deadlock.
  for (auto& l : listeners) l(*state);
}

void ClerkClient::add_listener(AuthListener listener) {
  std::optional<AuthState> now;
  {
    std::lock_guard lk(m_);
    listeners_.push_back(listener);
    // Before loading there is no state to report, so the listener is only registered.
    if (loaded_) now = state_of(client_);
  }
  if (now) listener(*now);
}

}  // namespace tarvix::auth
