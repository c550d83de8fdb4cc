// The configuration compiled into the program: permission set, security policy, plugin
// settings, icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "auth_plugin/build_settings.h"
#include "auth_plugin/publishable_key.h"
#include "config/app_config.h"
#include "config/icons.h"
#include "config/permissions.h"
#include "config/plugin_settings.h"
#include "config/security.h"
#include "shell/plugins/updater_plugin.h"

namespace tarvix {
namespace {

// Checks the configuration built into the program by calling the config functions and comparing
// what they return with the values expected here. The permission tests walk the list of grants,
// then ask the same set by command and by window. The policy test cuts the policy text at "; "
// into directives and those at blanks into sources, using the helper below. The settings tests
// hand good and spoilt updater settings to the shell's check. No test relies on another having
// run.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0, at;
  while ((at = text.find(sep, start)) != std::string::npos) {
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  // The piece after the last separator is kept even when empty, so a text without the separator
  // comes back as one element and the result is never empty.
  out.push_back(text.substr(start));
  return out;
}

TEST(Permissions, GrantsExactlyTheMainWindowsCommands) {
  const auto set = config::main_window_permissions();
  std::set<std::string> names;
  std::map<std::string, int> per_plugin;
  for (const auto& g : set.grants()) {
    names.insert(g.command);
    EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << g.command;
    // Cuts the plugin's name out of the command: "plugin:" is 7 characters long, so in
    // "plugin:http|fetch" the bar stands at 11 and the 4 characters from 7 on give "http".
    per_plugin[g.command.substr(7, g.command.find('|') - 7)]++;
  }
  EXPECT_EQ(names.size(), 118u);
  EXPECT_EQ(set.grants().size(), 118u) << "a command is listed twice";
  // The counts add up to the 118 above. A grant added to or taken from the program needs its
  // plugin's number and both totals changed together.
  const std::map<std::string, int> expected = {
      {"app", 8},    {"clerk", 3}, {"dialog", 3},  {"event", 4},     {"http", 5},
      {"image", 5},  {"menu", 22}, {"path", 8},    {"resources", 1}, {"shell", 1},
      {"store", 14}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_plugin, expected);
}

TEST(Permissions, RefusesWhatIsNotGranted) {
  const auto set = config::main_window_permissions();
  // Several of these belong to plugins that have other commands granted, such as shell and dialog,
  // which shows that a grant holds for one command and not for its plugin.
  for (const std::string name :
       {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
        "plugin:updater|download_and_install", "plugin:opener|open_url", "plugin:shell|execute",
        "plugin:shell|spawn", "plugin:shell|kill", "plugin:shell|stdin_write",
        "plugin:window|set_size", "plugin:window|close", "plugin:dialog|ask"}) {
    auto r = set.check(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Command " + name + " not allowed by ACL");
  }
  for (const std::string name : {"plugin:shell|open", "plugin:dialog|open", "plugin:dialog|save",
                                 "plugin:clerk|initialize", "plugin:http|fetch_send"}) {
    EXPECT_TRUE(set.check(name)) << name;
    // The same names pass in the line above without a window argument, so the refusal here comes
    // from the window alone.
    EXPECT_FALSE(set.check(name, "other")) << name << " for another window";
  }
}

TEST(Permissions, HttpCommandsReachOnlyHttpsAddresses) {
  const auto set = config::main_window_permissions();
  for (const std::string cmd :
       {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}) {
    const auto* scope = set.scope("plugin:http|" + cmd);
    // Stops the test on a missing scope, since the pointer is dereferenced right after.
    ASSERT_NE(scope, nullptr) << cmd;
    EXPECT_TRUE(scope->allows("https://api.example.org/v1?x=1"));
    EXPECT_TRUE(scope->allows("https://anything"));
    EXPECT_FALSE(scope->allows("http://api.example.org/"));
    EXPECT_FALSE(scope->allows("file:///etc/passwd"));
    EXPECT_FALSE(scope->allows("xhttps://a"));
  }
  // A null scope has two causes here: the shell command is granted but carries no address list,
  // while the updater command is not granted at all. A caller cannot tell them apart by the scope
  // and has to ask check as well.
  EXPECT_EQ(set.scope("plugin:shell|open"), nullptr);
  EXPECT_EQ(set.scope("plugin:updater|check"), nullptr);
}

TEST(UrlScope, DenyWinsOverAllow) {
  shell::UrlScope scope{{"https://*"}, {"https://*.internal/*"}};
  EXPECT_TRUE(scope.allows("https://a.org/x"));
  // This address matches both lists, the deny pattern with its first star standing for "db". The
  // address before it matches the allow pattern alone.
  EXPECT_FALSE(scope.allows("https://db.internal/x"));
}

TEST(SecurityPolicy, SixDirectivesInOrderWithHashesInScriptSrcOnly) {
  const std::vector<std::string_view> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  const auto policy = config::content_security_policy(hashes);
  const auto directives = split(policy, "; ");
  ASSERT_EQ(directives.size(), 6u) << policy;
  const std::vector<std::string> names = {"default-src", "script-src",  "style-src",
                                          "font-src",    "connect-src", "img-src"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(directives[i].substr(0, directives[i].find(' ')), names[i]);
  }
  EXPECT_EQ(directives[0], "default-src 'self'");
  EXPECT_EQ(directives[2], "style-src 'self' 'unsafe-inline' https:");
  EXPECT_EQ(directives[3], "font-src 'self' data: https:");
  EXPECT_EQ(directives[5], "img-src 'self' data: https:");
  const auto script = split(directives[1], " ");
  EXPECT_EQ(script[1], "'self'");
  // The hashes close the directive in the order they were passed in, after the fixed sources.
  EXPECT_EQ(script[script.size() - 2], "'sha256-AAA='");
  EXPECT_EQ(script.back(), "'sha256-BBB='");
  // Searches from connect-src to the end, which covers the last two directives. The first, third
  // and fourth are compared whole above.
  EXPECT_EQ(policy.find("sha256", policy.find("connect-src")), std::string::npos);
  // The offset 17 is "style-src" (9), a blank, "'self'" (6) and a blank. As find gives the first
  // occurrence and script-src stands earlier in the text, this also shows that scripts do not have
  // the keyword.
  EXPECT_EQ(policy.find("'unsafe-inline'"), policy.find("style-src") + 17)
      << "only styles may be inline";

  const auto connect = split(directives[4], " ");
  EXPECT_EQ(connect[1], "'self'");
  EXPECT_EQ(connect[2], "ipc:");
  // The SDK's frontend host is the one the built-in key names, in both directives.
  const auto frontend =
      "https://" + auth::decode_publishable_key(auth::shipped_publishable_key())->frontend_api;
  EXPECT_EQ(config::frontend_api_source(), frontend);
  EXPECT_EQ(script[2], frontend);
  EXPECT_NE(std::find(connect.begin(), connect.end(), frontend), connect.end());
  int wss = 0;
  // With start position 0, rfind can match at the front only, so this is a prefix test; its result
  // adds 0 or 1.
  for (const auto& s : connect) wss += s.rfind("wss://", 0) == 0;
  EXPECT_EQ(wss, 1) << "the cloud service is the only socket peer";
}

TEST(PluginSettings, BuiltInUpdaterSettingsAreWellFormed) {
  const auto settings = config::updater_settings();
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_EQ(settings.pubkey.size(), 152u);
  auto ok = shell::check_updater_settings(settings);
  EXPECT_TRUE(ok) << (ok ? "" : ok.error());
  EXPECT_TRUE(config::shell_settings().open);
}

TEST(PluginSettings, MalformedUpdaterSettingsFailTheStart) {
  const auto good = config::updater_settings();
  struct Case {
    const char* what;
    config::UpdaterSettings settings;
  };
  // Each case spoils either the endpoints or the key and takes the other from the built-in
  // settings, so a refusal can be put down to the one that was changed. The shortened key keeps
  // 148 of 152 characters, still a multiple of four, so its length alone does not make it bad
  // base64.
  const Case cases[] = {
      {"http endpoint", {{"http://releases.example.org/updates/latest.json"}, good.pubkey}},
      {"other path", {{"https://releases.example.org/latest.json"}, good.pubkey}},
      {"no host", {{"https:///updates/latest.json"}, good.pubkey}},
      {"two endpoints", {{good.endpoints[0], good.endpoints[0]}, good.pubkey}},
      {"no endpoint", {{}, good.pubkey}},
      {"key not base64", {good.endpoints, "not base64!"}},
      {"key cut short", {good.endpoints, good.pubkey.substr(0, 148)}},
      {"empty key", {good.endpoints, ""}},
  };
  for (const auto& c : cases) EXPECT_FALSE(shell::check_updater_settings(c.settings)) << c.what;
}

TEST(AppConfig, MainWindowAndIcon) {
  const auto& w = config::kMainWindow;
  EXPECT_EQ(w.title, config::kProductName);
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1200, 800));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(900, 600));
  EXPECT_TRUE(w.drag_drop_enabled);
  // The version exists both as text and as three numbers; joining the numbers with dots ties the
  // two, so that one cannot be raised without the other.
  std::ostringstream version;
  version << config::kSemanticVersion.major << "." << config::kSemanticVersion.minor << "."
          << config::kSemanticVersion.patch;
  EXPECT_EQ(version.str(), config::kVersion);

  const auto icon = config::window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096u);
  // The icon is 32 by 32 pixels of 4 bytes, row by row, which makes the 4096 bytes. Pixel (16, 4)
  // starts at (4 * 32 + 16) * 4 = 576, with red, green, blue and alpha following in that order.
  auto pixel = [&](int x, int y) { return &icon[(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "corners are transparent";
  const unsigned char* edge = pixel(16, 4);  // the hexagon's blue body near its top
  EXPECT_GT(edge[3], 200);
  EXPECT_GT(edge[2], edge[0] + 80) << "blue";
}

}  // namespace
}  // namespace tarvix
