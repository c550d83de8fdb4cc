/*
 * Starts the plugins and routes each page call to a plugin or to the builder's command dispatcher.
 * A call's responder travels with it: whoever accepts the call takes over the answer, and a call
 * nobody accepts gets the not-found error here. Events go on to the bus, and navigation of the
 * main view to the window layer's callback.
 */
#include "shell/application.h"

#include "shell/plugins/app_plugin.h"

namespace tarvix::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

Error not_found(const std::string& command) {
  return fail("Command " + command + " not found");
}

}  // namespace

Application::Application(AppBuilder builder, PermissionSet permissions,
                         std::filesystem::path data_dir, EventBus& bus, WorkerPool& workers)
    : builder_(std::move(builder)),
      permissions_(std::move(permissions)),
      data_dir_(std::move(data_dir)),
      bus_(bus),
      workers_(workers) {
  // Reads builder_, since the parameter has already been moved from.
  core_plugins_.push_back(make_app_plugin(builder_.info));
}

Status Application::start() {
  for (auto& plugin : builder_.plugins) TRY_STATUS(plugin->setup(*this));
  if (builder_.setup) TRY_STATUS(builder_.setup(*this));
  return {};
}

void Application::handle_call(Call call) {
  const std::string full = call.command;
  if (full.rfind(kPluginPrefix, 0) == 0) {
    auto bar = full.find('|');
    if (bar == std::string::npos) return call.responder.respond(not_found(full));
    // For "plugin:opener|open_url" the prefix is 7 long and the bar sits at 13, so the name is the
    // 6 characters "opener".
    std::string plugin_name = full.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    // Checked before the lookup, so a refused call gets the permission error whether or not the
    // plugin exists.
    if (auto allowed = permissions_.check(full); !allowed) {
      return call.responder.respond(std::move(allowed).take_error());
    }
    Plugin* plugin = find_plugin(plugin_name);
    if (!plugin) return call.responder.respond(not_found(full));
    // Takes over the arguments and the responder; from here on the answer has to go through inner.
    Call inner{full.substr(bar + 1), std::move(call.args), std::move(call.responder)};
    if (plugin->handle(*this, inner)) return;
    return inner.responder.respond(not_found(full));
  }
  if (builder_.invoke_handler && builder_.invoke_handler(*this, call)) return;
  call.responder.respond(not_found(full));
}

Plugin* Application::find_plugin(const std::string& name) {
  // Registered plugins come first, so one of them hides a core plugin of the same name.
  for (auto* list : {&builder_.plugins, &core_plugins_}) {
    for (auto& plugin : *list) {
      if (plugin->name() == name) return plugin.get();
    }
  }
  return nullptr;
}

bool Application::allow_navigation(const std::string& url) {
  for (auto& plugin : builder_.plugins) {
    if (!plugin->allow_navigation(*this, url)) return false;
  }
  return true;
}

void Application::open_link(const std::string& url) {
  Plugin* opener = find_plugin("opener");
  if (!opener) return;
  Call call{"open_url", json::Value{{"url", url}}, Responder([](CommandResult) {})};
  opener->handle(*this, call);
}

ListenerId Application::listen(const std::string& event, EventHandler handler) {
  return bus_.listen(event, std::move(handler));
}

void Application::unlisten(ListenerId id) {
  bus_.unlisten(id);
}

void Application::navigate_main(const std::string& url) {
  if (on_navigate_main) on_navigate_main(url);
}

}  // namespace tarvix::shell
