// The authentication plugin "clerk": its start options, its set-up, its state and the
// store adapter through which its client keeps its state.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "auth_plugin/clerk_client.h"
#include "auth_plugin/client_store.h"
#include "auth_plugin/logger.h"
#include "shell/plugin.h"
#include "shell/plugins/store_plugin.h"

namespace tarvix::auth {

struct ClerkPluginOptions {
  std::optional<std::string> publishable_key;
  std::optional<std::string> proxy_url;
  std::optional<std::string> domain;
  std::shared_ptr<ClientStore> store;
  bool use_shell_store = true;
  // How long one request to the frontend API may take.
  std::chrono::milliseconds request_timeout{30000};
  // Where the plugin's levelled records go; the program attaches none.
  Logger::Sink log_sink;
  // A PEM certificate its requests trust beside the system's (a test build's); empty: none.
  std::string extra_trusted_certificate;
};

// The client's state in the shell's store "clerk-store", every value sealed at rest.
class ClerkStoreAdapter : public ClientStore {
 public:
  ClerkStoreAdapter(std::shared_ptr<shell::KeyValueStore> store, Logger logger)
      : store_(std::move(store)), logger_(std::move(logger)) {}
  std::string debug_form() const override { return "ClerkStoreAdapter"; }
  // A value that cannot be sealed is not stored (and logged): never stored in the clear.
  void set(const std::string& key, const ApiObject& value) override;
  // A value that cannot be unsealed reads as none (and is logged).
  std::optional<ApiObject> get(const std::string& key) const override;
  bool has(const std::string& key) const override;
  bool remove(const std::string& key) override;

 private:
  std::shared_ptr<shell::KeyValueStore> store_;
  Logger logger_;
};

// The plugin's state, written once by the set-up.
struct ClerkStoreInternal {
  mutable std::shared_mutex lock;
  std::string publishable_key;
  std::shared_ptr<ClerkClient> client;
};

// Held by `initialize` while it loads the client and registers its listeners.
struct ClerkInitLockInner {
  std::mutex lock;
};

struct ClerkState {
  std::string publishable_key;
  std::shared_ptr<ClerkClient> client;
};

// The key and the client handle; the set-up must have run.
ClerkState read_clerk_state(shell::AppHandle& app);

// Opens the store, creates the client (not loaded) and registers the plugin's state.
// Fails with "Clerk: Missing publishable_key", the store's error or the key check's text.
Status clerk_setup(shell::AppHandle& app, ClerkPluginOptions options);

// The plugin "clerk", ready to be registered.
std::unique_ptr<shell::Plugin> init_clerk_plugin(ClerkPluginOptions options);

}  // namespace tarvix::auth
