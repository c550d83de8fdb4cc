// Opening addresses with the desktop's default handler: the process shell's "open" and
// the opener's "open_url". Only http and https addresses with a host and mailto addresses
// are opened; nothing ever starts a program named by the page or hands it a local file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/result.h"
#include "shell/plugin.h"

namespace tarvix::shell {

struct ShellSettings {
  bool open;  // the process shell's "open" command is on
};

// Opens `uri` with the desktop's default handler; the error text when that fails.
using UriLauncher = std::function<Status(const std::string& uri)>;

// The desktop's default handler for an address (g_app_info_launch_default_for_uri).
UriLauncher desktop_uri_launcher();

// True for an http or https address with a host and no user info ("user:secret@host"), or
// a mailto address with a recipient and no attachment field ("attach=", any case or
// encoding).
bool is_openable_uri(std::string_view uri);

// A plugin with one command that opens the address given under one argument key.
class UriOpenPlugin : public Plugin {
 public:
  struct Command {
    std::string plugin;   // "shell"
    std::string name;     // "open"
    std::string arg_key;  // "path"
    bool enabled;         // the plugin's setting for the command
  };
  UriOpenPlugin(Command command, UriLauncher launcher)
      : command_(std::move(command)), launcher_(std::move(launcher)) {}

  std::string name() const override { return command_.plugin; }
  bool handle(AppHandle& app, Call& call) override;

 private:
  Command command_;
  UriLauncher launcher_;
};

// The process shell: "open" {path, with?} opens an address ("with" is not honoured).
std::unique_ptr<Plugin> make_shell_plugin(ShellSettings settings, UriLauncher launcher);

}  // namespace tarvix::shell
