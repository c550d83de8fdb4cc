// An application holding the store plugin and the authentication plugin with chosen
// start options, for tests that need options the program does not give.
#pragma once

#include <memory>

#include "auth_plugin/clerk_plugin.h"
#include "shell/application.h"
#include "shell/plugins/store_plugin.h"
#include "support/backend_harness.h"

namespace tarvix::testing {

// Builds a shell application from the store plugin, backed by secrets_, and the authentication
// plugin with the caller's options, and grants it just the three plugin commands listed. The
// constructor leaves start() to the test, so a start that should fail can be checked.
class ClerkApp {
 public:
  explicit ClerkApp(auth::ClerkPluginOptions options, std::filesystem::path data_dir = {})
      : data_dir_(data_dir.empty() ? temp_.path() / "data" : std::move(data_dir)) {
    shell::AppBuilder builder;
    builder.plugin(std::make_unique<shell::StorePlugin>(secrets_))
        .plugin(auth::init_clerk_plugin(std::move(options)));
    app_ = std::make_unique<shell::Application>(
        std::move(builder),
        shell::PermissionSet({"plugin:clerk|initialize",
                              "plugin:clerk|get_client_authorization_header",
                              "plugin:clerk|set_client_authorization_header"}),
        data_dir_, bus_, workers_);
  }
  // The body runs before members are destroyed, so queued work finishes while app_ and bus_ still
  // exist.
  ~ClerkApp() { workers_.wait_idle(); }

  shell::Application& app() { return *app_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  MemoryCredentialStore& secrets() { return secrets_; }

 private:
  // Comes before data_dir_, whose default lies under this path, as members are initialised in this
  // order.
  TempDir temp_;
  std::filesystem::path data_dir_;
  MemoryCredentialStore secrets_;
  shell::EventBus bus_;
  WorkerPool workers_;
  std::unique_ptr<shell::Application> app_;
};

}  // namespace tarvix::testing
