#include "shell/plugins/shell_plugin.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "ipc/command_args.h"

namespace tarvix::shell {

namespace {

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

bool equals_lower(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

}  // namespace

bool is_openable_uri(std::string_view uri) {
  // No spaces or control characters: the handler gets exactly one well-formed address.
  if (std::any_of(uri.begin(), uri.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::string text(uri);
  std::unique_ptr<GUri, UriDeleter> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const std::string_view scheme = g_uri_get_scheme(parsed.get());
  if (equals_lower(scheme, "http") || equals_lower(scheme, "https")) {
    const char* host = g_uri_get_host(parsed.get());
    return host && *host;
  }
  if (equals_lower(scheme, "mailto")) return *g_uri_get_path(parsed.get()) != '\0';
  return false;
}

UriLauncher desktop_uri_launcher() {
  return [](const std::string& uri) -> Status {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    return fail(error ? error->message : "Failed to open " + uri);
  };
}

bool UriOpenPlugin::handle(AppHandle& app, Call& call) {
  if (call.command != command_.name) return false;
  CommandArgs args(command_.name, std::move(call.args));
  auto target = args.get<std::string>(command_.arg_key);
  if (!target) return call.responder.respond(std::move(target).take_error()), true;
  if (!command_.enabled || !is_openable_uri(*target)) {
    call.responder.respond(fail("Not allowed to open " + command_.arg_key + " " + *target));
    return true;
  }
  app.workers().spawn([launcher = launcher_, uri = std::move(*target),
                       responder = std::move(call.responder)]() mutable {
    auto opened = launcher(uri);
    responder.respond(opened ? CommandResult(json_null()) : std::move(opened).take_error());
  });
  return true;
}

std::unique_ptr<Plugin> make_shell_plugin(ShellSettings settings, UriLauncher launcher) {
  return std::make_unique<UriOpenPlugin>(
      UriOpenPlugin::Command{"shell", "open", "path", settings.open}, std::move(launcher));
}

}  // namespace tarvix::shell
