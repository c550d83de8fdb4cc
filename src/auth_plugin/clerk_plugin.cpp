/*
 * Sets up the authentication plugin and connects its client to the shell's store. Set-up chooses a
 * store, creates the client and registers the shared state; commands then reach the client through
 * that state, so set-up has to come first. The plugin object gives its options away on the first
 * set-up, and the store adapter turns store errors into log lines because its interface has no way
 * to return them.
 */
#include "auth_plugin/clerk_plugin.h"

#include <cstdlib>

#include "auth_plugin/commands.h"

namespace tarvix::auth {

namespace {

constexpr const char* kStorePath = "clerk-store";
constexpr std::chrono::milliseconds kAutoSave{100};

class ClerkPlugin : public shell::Plugin {
 public:
  explicit ClerkPlugin(ClerkPluginOptions options) : options_(std::move(options)) {}
  std::string name() const override { return "clerk"; }
  Status setup(shell::AppHandle& app) override {
    if (!options_) return fail("Clerk: plugin set up twice");
    auto options = std::move(*options_);
    // Moving the contents out leaves the optional engaged, so it is reset to make a second call
    // fail. This happens before the set-up runs, so a failed set-up cannot be repeated either.
    options_.reset();
    return clerk_setup(app, std::move(options));
  }
  bool handle(shell::AppHandle& app, Call& call) override {
    return clerk_invoke_handler(app, call);
  }

 private:
  std::optional<ClerkPluginOptions> options_;
};

}  // namespace

void ClerkStoreAdapter::set(const std::string& key, const ApiObject& value) {
  // The caller is not told of a failure; the value then lives only in the client's memory.
  if (auto stored = store_->set(key, value, shell::Protection::sealed); !stored) {
    logger_.error("Failed to store " + key + ": " + stored.error());
  }
}

std::optional<ApiObject> ClerkStoreAdapter::get(const std::string& key) const {
  auto value = store_->get(key);
  if (!value) {
    logger_.error("Failed to read " + key + ": " + value.error());
    return std::nullopt;
  }
  return *value;
}

bool ClerkStoreAdapter::has(const std::string& key) const {
  return store_->has(key);
}

bool ClerkStoreAdapter::remove(const std::string& key) {
  return store_->remove(key);
}

ClerkState read_clerk_state(shell::AppHandle& app) {
  auto internal = app.state<ClerkStoreInternal>();
  if (!internal) std::abort();  // a command ran before the plugin's set-up
  std::shared_lock lk(internal->lock);
  // Copied while the shared lock is held. The client is a shared pointer, so it stays valid after
  // the lock is gone.
  return {internal->publishable_key, internal->client};
}

Status clerk_setup(shell::AppHandle& app, ClerkPluginOptions options) {
  if (!options.publishable_key) return fail("Clerk: Missing publishable_key");
  Logger logger(options.log_sink);

  std::shared_ptr<ClientStore> store = options.store;
  // A store given in the options wins. With none given and the shell store turned off, the pointer
  // stays null and the client keeps its state in memory only.
  if (!store && options.use_shell_store) {
    auto stores = app.state<shell::StoreCollection>();
    if (!stores) return fail("Clerk: the store plugin is not registered");
    TRY_ASSIGN(auto opened, stores->open(kStorePath, kAutoSave));
    store = std::make_shared<ClerkStoreAdapter>(std::move(opened), logger);
  }

  // Filled by position, so this order must match the fields of ClientConfig. The key is copied
  // because it is needed again below.
  ClientConfig config{*options.publishable_key,
                      options.proxy_url,
                      options.domain,
                      std::move(store),
                      options.request_timeout,
                      logger,
                      std::move(options.extra_trusted_certificate)};
  TRY_ASSIGN(auto client, ClerkClient::create(std::move(config)));

  auto internal = std::make_shared<ClerkStoreInternal>();
  internal->publishable_key = *options.publishable_key;
  internal->client = std::move(client);
  // Registered only after every step that can fail, so a failed set-up leaves no partial state
  // behind.
  app.manage(std::move(internal));
  app.manage(std::make_shared<ClerkInitLockInner>());
  return {};
}

std::unique_ptr<shell::Plugin> init_clerk_plugin(ClerkPluginOptions options) {
  return std::make_unique<ClerkPlugin>(std::move(options));
}

}  // namespace tarvix::auth
