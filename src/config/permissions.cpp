/*
 * Builds the list of plugin commands granted to the window named "main". Two tables feed it:
 * kGranted lists commands by plugin, granted without a scope, and kHttpCommands lists those that
 * carry a URL scope. main_window_permissions walks both, turns each pair into one key with
 * full_name and collects the grants in a fresh PermissionSet on every call. backend.cpp reads the
 * scope of "plugin:http|fetch" back out of that set, so the tables and the key format serve the
 * HTTP plugin too.
 */
#include "config/permissions.h"

#include <initializer_list>
#include <string_view>

namespace tarvix::config {

namespace {

// Both members only refer to their data, so an entry must not outlive the names it was built from.
// The entries below are made of literals at namespace scope and last as long as the program.
struct PluginGrant {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// The grant of the window "main". Not granted: the updater's and the opener's commands,
// the shell's execute, spawn, kill and stdin_write, every other core command.
constexpr std::string_view kWindow = "main";

const std::initializer_list<PluginGrant> kGranted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "shell_version", "version"}},
    {"clerk", {"get_client_authorization_header", "initialize", "set_client_authorization_header"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// The HTTP plugin's commands, each with its own scope: any https address, nothing else.
const std::initializer_list<std::string_view> kHttpCommands = {
    "fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"};

// For example, "shell" and "open" give "plugin:shell|open". The lookup in http_fetch_scope spells
// its key by hand in this format; if the two differ, it finds no scope and falls back to an empty
// one.
std::string full_name(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

}  // namespace

shell::PermissionSet main_window_permissions() {
  std::vector<shell::Grant> grants;
  for (const auto& plugin : kGranted) {
    for (auto command : plugin.commands) {
      // std::nullopt marks a grant with no scope attached, which differs from a scope with empty
      // lists.
      grants.push_back({full_name(plugin.plugin, command), {std::string(kWindow)}, std::nullopt});
    }
  }
  for (auto command : kHttpCommands) {
    // Each command gets its own copy of the scope, so looking up one of them is enough to learn
    // the addresses.
    grants.push_back(
        {full_name("http", command), {std::string(kWindow)}, shell::UrlScope{{"https://*"}, {}}});
  }
  return shell::PermissionSet(std::move(grants));
}

}  // namespace tarvix::config
