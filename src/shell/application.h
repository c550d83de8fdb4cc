// The running application without its window: plugins, hooks, events, call routing.
// The window layer drives it; tests drive it directly.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ipc/call.h"
#include "shell/app_handle.h"
#include "shell/builder.h"
#include "shell/event_bus.h"
#include "shell/permissions.h"

namespace tarvix::shell {

class Application : public AppHandle {
 public:
  // `bus` and `workers` outlive the application.
  Application(AppBuilder builder, PermissionSet permissions, std::filesystem::path data_dir,
              EventBus& bus, WorkerPool& workers);

  // Runs the plugins' set-ups in registration order, then the setup hook.
  Status start();

  // Routes one page call: "plugin:{name}|{command}" to its plugin (after the permission
  // check), anything else to the command dispatcher; unknown names are answered
  // "Command {} not found".
  void handle_call(Call call);

  // Asks every plugin's navigation filter; false when one of them stops it.
  bool allow_navigation(const std::string& url);

  // Hands a link the window caught to the opener plugin's "open_url". The call is the
  // shell's own, so the page's permission set does not apply; a failure is dropped.
  void open_link(const std::string& url);

  EventSink& events() override { return bus_; }
  EventBus& bus() { return bus_; }
  ListenerId listen(const std::string& event, EventHandler handler) override;
  void unlisten(ListenerId id) override;
  void navigate_main(const std::string& url) override;
  WorkerPool& workers() override { return workers_; }
  const std::filesystem::path& data_dir() const override { return data_dir_; }

  // Set by the window layer to move the main view.
  std::function<void(const std::string&)> on_navigate_main;

 private:
  // A registered plugin of that name, else one of the shell's own; null when none.
  Plugin* find_plugin(const std::string& name);

  AppBuilder builder_;
  // The shell's own plugins, beside the registered ones.
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  PermissionSet permissions_;
  std::filesystem::path data_dir_;
  EventBus& bus_;
  WorkerPool& workers_;
};

}  // namespace tarvix::shell
