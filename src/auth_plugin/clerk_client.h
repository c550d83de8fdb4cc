// The native client of the authentication service: its environment and client objects,
// the authorization header it shares with the page, its store and its listeners.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth_plugin/auth_model.h"
#include "auth_plugin/client_store.h"
#include "auth_plugin/frontend_api.h"
#include "auth_plugin/logger.h"
#include "auth_plugin/publishable_key.h"
#include "runtime/result.h"

namespace tarvix::auth {

// The prefix of every key the client writes into its store.
inline constexpr const char* kStoreKeyPrefix = "__clerk_";

struct ClientConfig {
  std::string publishable_key;
  std::optional<std::string> proxy_url;  // replaces the frontend address the key names
  std::optional<std::string> domain;     // a custom domain of the instance
  std::shared_ptr<ClientStore> store;    // null: state kept in memory only
  std::chrono::milliseconds request_timeout{30000};
  Logger logger;
  std::string extra_trusted_certificate;  // see net::HttpRequestSpec
};

using AuthListener = std::function<void(const AuthState&)>;

class ClerkClient {
 public:
  // A client that is not loaded yet; fails with the key check's text.
  static Result<std::shared_ptr<ClerkClient>> create(ClientConfig config);

  // Fetches the environment and the client. Fails with "Failed to load development
  // browser", "Failed to load Clerk environment" or "Failed to load Clerk client" and
  // stays not loaded then; a later call tries again.
  Status load();
  bool loaded() const;

  // "Clerk state not loaded" before load(), "Missing client" / "Missing environment" after.
  Result<ApiObject> client() const;
  Result<ApiObject> environment() const;

  // The header held in memory, else the one in the store (a stored JSON text).
  std::optional<std::string> authorization_header();
  // Replaces the header in memory and in the store (JSON null for none).
  void set_authorization_header(std::optional<std::string> header);

  // Replaces the client when loaded and different, stores it and tells the listeners.
  void set_client(ApiObject client);
  // Adds a listener; a loaded client calls it at once with its current state.
  void add_listener(AuthListener listener);

  const Logger& logger() const { return config_.logger; }
  const FrontendApi& api() const { return api_; }

 private:
  ClerkClient(ClientConfig config, PublishableKey key, FrontendApi api);

  std::optional<std::string> stored_header();
  void store_set(const std::string& name, const ApiObject& value);
  void absorb_header(const ApiResponse& response);
  void report_native_api_disabled(const ApiResponse& response) const;
  Result<std::string> load_dev_browser();
  Result<ApiObject> fetch_client(const std::optional<std::string>& dev_browser);
  QueryParams dev_query(const std::optional<std::string>& dev_browser) const;

  ClientConfig config_;
  PublishableKey key_;
  FrontendApi api_;

  mutable std::mutex m_;  // guards everything below
  bool loaded_ = false;
  ApiObject environment_;
  ApiObject client_;
  std::optional<std::string> header_;
  std::vector<AuthListener> listeners_;
};

}  // namespace tarvix::auth
