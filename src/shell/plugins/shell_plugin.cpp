#include "shell/plugins/shell_plugin.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "ipc/command_args.h"
#include "platform/glib_ptr.h"

namespace tarvix::shell {

namespace {

bool equals_lower(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// `text` with every %XX decoded, again until nothing changes, in lower case: what a
// handler might make of it however often it decodes. None when it is still encoded after
// more rounds than any handler decodes.
std::optional<std::string> fully_decoded_lower(std::string text) {
  constexpr int kRounds = 8;
  for (int round = 0; round <= kRounds; ++round) {
    bool changed = false;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
          hex_value(text[i + 2]) >= 0) {
        out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
        i += 2;
        changed = true;
      } else {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      }
    }
    if (!changed) return out;
    text = std::move(out);
  }
  return std::nullopt;
}

// The authority of a "scheme://authority/..." address, as written.
std::string_view authority_of(std::string_view uri) {
  const auto start = uri.find("//");
  if (start == std::string_view::npos) return {};
  const auto rest = uri.substr(start + 2);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// User info ("user:secret@host", "example.com@evil.test") in any form.
bool has_user_info(std::string_view uri, GUri* parsed) {
  if (g_uri_get_userinfo(parsed) != nullptr) return true;
  const auto authority = fully_decoded_lower(std::string(authority_of(uri)));
  return !authority || authority->find('@') != std::string::npos;
}

// A header field of a mailto address that asks the mail program to attach a file
// ("attach=", "attachment=", in any case and encoding).
bool asks_for_attachment(std::string_view uri) {
  const auto decoded = fully_decoded_lower(std::string(uri));
  if (!decoded) return true;
  const std::string& text = *decoded;
  for (std::size_t at = text.find_first_of("?&;"); at != std::string::npos;
       at = text.find_first_of("?&;", at + 1)) {
    const auto name = text.find_first_not_of(" \t\r\n", at + 1);
    if (name != std::string::npos && text.compare(name, 6, "attach") == 0) return true;
  }
  return false;
}

}  // namespace

bool is_openable_uri(std::string_view uri) {
  // No spaces or control characters: the handler gets exactly one well-formed address.
  if (std::any_of(uri.begin(), uri.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::string text(uri);
  platform::GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const std::string_view scheme = g_uri_get_scheme(parsed.get());
  if (equals_lower(scheme, "http") || equals_lower(scheme, "https")) {
    const char* host = g_uri_get_host(parsed.get());
    return host && *host && !has_user_info(uri, parsed.get());
  }
  if (equals_lower(scheme, "mailto")) {
    return *g_uri_get_path(parsed.get()) != '\0' && !asks_for_attachment(uri);
  }
  return false;
}

UriLauncher desktop_uri_launcher() {
  return [](const std::string& uri) -> Status {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
    platform::GErrorPtr error(raw);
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
