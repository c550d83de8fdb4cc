/*
 * Assembles the application and carries each page call from the dispatcher to its command body.
 * build_app creates the plugins and installs two hooks that hold the Backend by reference, so the
 * Backend must outlive the application. setup_app has to run before the first command, because
 * run_command dereferences the state it creates. invoke_handler then looks the call up in the
 * registry and runs it in place or on a worker.
 */
#include "core/backend.h"

#include "auth_plugin/build_settings.h"
#include "auth_plugin/clerk_plugin.h"
#include "auth_plugin/oauth_interceptor.h"
#include "config/permissions.h"
#include "config/plugin_settings.h"
#include "core/registry.h"
#include "shell/plugin.h"
#include "shell/plugins/http_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/updater_plugin.h"

namespace tarvix {

namespace {

// The addresses the main window's HTTP fetches may reach.
shell::UrlScope http_fetch_scope() {
  // The set is local and the pointer may refer into it, so the scope is returned as a copy.
  const shell::PermissionSet permissions = config::main_window_permissions();
  const shell::UrlScope* scope = permissions.scope("plugin:http|fetch");
  return scope ? *scope : shell::UrlScope{};
}

}  // namespace

Status Backend::setup_app(shell::AppHandle& app) {
  state_ = std::make_shared<AppState>();
  app.manage(state_);
  return {};
}

// Takes the call by value and empties it: the arguments move into CommandArgs and the responder
// into the context. The follow-up in after_answer starts only once respond has returned, so it can
// rely on the answer having been handed over first.
void Backend::run_command(const CommandEntry& entry, Call call) {
  CommandArgs args(std::string(entry.name), std::move(call.args), entry.arg_keys);
  CommandContext ctx{*state_, services_, args, std::move(call.responder)};
  CommandResult answer = answer_command(entry, ctx);
  ctx.responder.respond(std::move(answer));
  if (ctx.after_answer) ctx.after_answer();
}

bool Backend::invoke_handler(Call& call) {
  const CommandEntry* entry = find_command(call.command);
  // Decided before anything is moved out of the call, so the caller can still pass it on.
  if (!entry) return false;
  // Handed to its session here, in the order the page's calls arrive; the session answers.
  if (entry->session_command) {
    run_command(*entry, std::move(call));
    return true;
  }
  // The call is shared because the task may run after this function has returned, while a refused
  // submit still needs the responder here. The captured entry points into the static command table
  // and stays valid.
  auto pending = std::make_shared<Call>(std::move(call));
  Status spawned = services_.workers.submit(
      [this, entry, pending] { run_command(*entry, std::move(*pending)); });
  if (!spawned) pending->responder.respond(std::move(spawned).take_error());
  return true;
}

shell::AppBuilder build_app(Backend& backend, std::unique_ptr<shell::Plugin> dialog_plugin) {
  const AuthSettings& auth_settings = backend.services().settings.auth;
  auth::ClerkPluginOptions clerk_options;
  clerk_options.publishable_key = auth::shipped_publishable_key();
  clerk_options.proxy_url = auth_settings.proxy_url;
  clerk_options.request_timeout = auth_settings.request_timeout;
  clerk_options.extra_trusted_certificate = backend.services().settings.extra_trusted_certificate;
  shell::AppBuilder builder;
  builder.info = config::app_info();
  builder.plugin(std::move(dialog_plugin))
      .plugin(shell::make_opener_plugin(shell::desktop_uri_launcher()))
      .plugin(shell::make_shell_plugin(config::shell_settings(), shell::desktop_uri_launcher()))
      .plugin(std::make_unique<shell::HttpPlugin>(
          http_fetch_scope(), backend.services().settings.extra_trusted_certificate))
      .plugin(std::make_unique<shell::UpdaterPlugin>(config::updater_settings()))
      .plugin(std::make_unique<shell::StorePlugin>(backend.services().secrets))
      .plugin(auth::init_clerk_plugin(std::move(clerk_options)))
      .plugin(std::make_unique<auth::OAuthInterceptorPlugin>(auth::sign_in_callback_host()));
  builder.setup = [&backend](shell::AppHandle& app) { return backend.setup_app(app); };
  builder.invoke_handler = [&backend](shell::AppHandle&, Call& call) {
    return backend.invoke_handler(call);
  };
  return builder;
}

}  // namespace tarvix
