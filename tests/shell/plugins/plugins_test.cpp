// The plugin commands the page calls, through the application's call routing: the
// permission check, the process shell's "open", the opener, the dialogs, the updater, the
// shell's own "app" plugin; and the links the window hands to the opener.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "config/permissions.h"
#include "config/plugin_settings.h"
#include "shell/application.h"
#include "shell/link_clicks.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/updater_plugin.h"
#include "support/backend_harness.h"

namespace tarvix {
namespace {

using testing::BackendHarness;

// Records the addresses it is asked to open instead of starting anything.
struct RecordingLauncher {
  std::mutex m;
  std::vector<std::string> opened;
  shell::UriLauncher launcher() {
    return [this](const std::string& uri) -> Status {
      std::lock_guard lk(m);
      opened.push_back(uri);
      if (uri.find("fail") != std::string::npos) return fail("no handler for " + uri);
      return {};
    };
  }
};

// Answers dialogs from a script and records the options it was shown.
struct ScriptedChooser : shell::FileChooser {
  shell::ChosenPaths next;
  std::vector<shell::OpenOptions> opened;
  std::vector<shell::SaveOptions> saved;
  void open(const shell::OpenOptions& o, std::function<void(shell::ChosenPaths)> done) override {
    opened.push_back(o);
    done(next);
  }
  void save(const shell::SaveOptions& o, std::function<void(shell::ChosenPaths)> done) override {
    saved.push_back(o);
    done(next);
  }
};

// The application with the plugins under test and the program's permission set.
class PluginApp {
 public:
  PluginApp() {
    auto chooser = std::make_unique<ScriptedChooser>();
    chooser_ = chooser.get();
    shell::AppBuilder builder;
    builder.info = config::app_info();
    builder.plugin(std::make_unique<shell::DialogPlugin>(std::move(chooser)))
        .plugin(shell::make_opener_plugin(launcher_.launcher()))
        .plugin(shell::make_shell_plugin(config::shell_settings(), launcher_.launcher()))
        .plugin(std::make_unique<shell::UpdaterPlugin>(config::updater_settings()));
    app_ = std::make_unique<shell::Application>(
        std::move(builder), config::main_window_permissions(), dir_.path(), bus_, workers_);
    auto started = app_->start();
    EXPECT_TRUE(started);
  }
  ~PluginApp() { workers_.wait_idle(); }

  CommandResult invoke(const std::string& command, nlohmann::json args) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    app_->handle_call(Call{command, std::move(args),
                           Responder([&](CommandResult r) { answer.set_value(std::move(r)); })});
    return future.get();
  }

  RecordingLauncher& launcher() { return launcher_; }
  ScriptedChooser& chooser() { return *chooser_; }
  shell::Application& app() { return *app_; }
  void wait_idle() { workers_.wait_idle(); }

 private:
  testing::TempDir dir_;
  shell::EventBus bus_;
  WorkerPool workers_;
  RecordingLauncher launcher_;
  ScriptedChooser* chooser_ = nullptr;
  std::unique_ptr<shell::Application> app_;
};

std::string text_of(const CommandResult& r) {
  return r ? r->text : "error: " + r.error();
}

TEST(OpenableUri, OnlyWebAndMailAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"https://tarvix.app/docs.html", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"mailto:support@example.org", true},
      {"mailto:", false},
      {"https://", false},
      {"http:///path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"smb://host/share", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"", false},
      {"https://exa mple.org", false},
      // User info, in any form.
      {"https://user:secret@example.org/", false},
      {"https://user@example.org/", false},
      {"http://example.com@evil.test/", false},
      {"https://example.com%40evil.test/", false},
      {"https://example.com%2540evil.test/", false},
      {"https://example.org/mail@example.org?to=a@b#c@d", true},
      // A mail program asked to attach a file, in any case, place or encoding.
      {"mailto:a@example.org?attach=/etc/passwd", false},
      {"mailto:a@example.org?subject=hi&ATTACH=%2Fetc%2Fpasswd", false},
      {"mailto:a@example.org?subject=hi;Attachment=/etc/passwd", false},
      {"mailto:a@example.org?%61ttach=/etc/passwd", false},
      {"mailto:a@example.org?subject=hi%26attach%3D/etc/passwd", false},
      {"mailto:a@example.org?%2561ttach=/etc/passwd", false},
      {"mailto:a@example.org?subject=hi&%20attach=/etc/passwd", false},
      {"mailto:a@example.org%3Fattach=/etc/passwd", false},
      {"mailto:a@example.org?subject=attach&body=see%20attached", true},
      {"mailto:attach@example.org", true},
  };
  for (const auto& [uri, ok] : cases) EXPECT_EQ(shell::is_openable_uri(uri), ok) << uri;
  // Encoded more often than any handler decodes: refused rather than guessed at.
  std::string layered = "%";  // "a" encoded ten times over
  for (int i = 0; i < 9; ++i) layered += "25";
  EXPECT_TRUE(shell::is_openable_uri("mailto:x@example.org?subject=%2561"));
  EXPECT_FALSE(shell::is_openable_uri("mailto:x@example.org?subject=" + layered + "61"));
  EXPECT_FALSE(shell::is_openable_uri("https://" + layered + "61.example.org/"));
}

TEST(ShellOpen, OpensAllowedAddressesAndRefusesTheRest) {
  PluginApp app;
  EXPECT_EQ(text_of(app.invoke("plugin:shell|open", {{"path", "https://tarvix.app/docs.html"}})),
            "null");
  EXPECT_EQ(text_of(app.invoke("plugin:shell|open", {{"path", "mailto:a@b.c"}, {"with", nullptr}})),
            "null");
  EXPECT_EQ(text_of(app.invoke("plugin:shell|open", {{"path", "file:///etc/passwd"}})),
            "error: Not allowed to open path file:///etc/passwd");
  EXPECT_EQ(text_of(app.invoke("plugin:shell|open", {{"path", "https://fail.example"}})),
            "error: no handler for https://fail.example");
  EXPECT_EQ(
      text_of(app.invoke("plugin:shell|open", nlohmann::json::object())),
      "error: invalid args `path` for command `open`: command open missing required key path");
  EXPECT_EQ(app.launcher().opened,
            (std::vector<std::string>{"https://tarvix.app/docs.html", "mailto:a@b.c",
                                      "https://fail.example"}));
}

TEST(ShellOpen, EverythingButOpenIsRefusedByThePermissionSet) {
  PluginApp app;
  for (const std::string cmd : {"execute", "spawn", "kill", "stdin_write"}) {
    EXPECT_EQ(text_of(app.invoke("plugin:shell|" + cmd, {{"program", "sh"}})),
              "error: Command plugin:shell|" + cmd + " not allowed by ACL");
  }
  EXPECT_EQ(text_of(app.invoke("plugin:opener|open_url", {{"url", "https://tarvix.app"}})),
            "error: Command plugin:opener|open_url not allowed by ACL");
  EXPECT_TRUE(app.launcher().opened.empty());
}

TEST(OpenerPlugin, OpensUnderTheSameRuleWhenCalledDirectly) {
  RecordingLauncher launcher;
  auto plugin = shell::make_opener_plugin(launcher.launcher());
  EXPECT_EQ(plugin->name(), "opener");
  BackendHarness h;
  auto call = [&](nlohmann::json args) {
    std::promise<CommandResult> answer;
    Call c{"open_url", std::move(args),
           Responder([&](CommandResult r) { answer.set_value(std::move(r)); })};
    EXPECT_TRUE(plugin->handle(h.app(), c));
    return answer.get_future().get();
  };
  EXPECT_EQ(text_of(call({{"url", "https://tarvix.app"}})), "null");
  EXPECT_EQ(text_of(call({{"url", "ssh://host"}})), "error: Not allowed to open url ssh://host");
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://tarvix.app"});
}

TEST(AppPlugin, AnswersTheConfiguredNameAndVersion) {
  PluginApp app;
  EXPECT_EQ(text_of(app.invoke("plugin:app|name", nlohmann::json::object())), R"("Tarvix")");
  EXPECT_EQ(text_of(app.invoke("plugin:app|version", nlohmann::json::object())), R"("1.3.1")");
  // Granted but not offered: the shell answers as for any unknown command.
  EXPECT_EQ(text_of(app.invoke("plugin:app|identifier", nlohmann::json::object())),
            "error: Command plugin:app|identifier not found");
}

TEST(OpenLink, ACaughtLinkReachesTheOpenerDespiteThePermissionSet) {
  PluginApp app;
  app.app().open_link("https://tarvix.app/docs.html");
  app.app().open_link("tel:+4912345");
  app.app().open_link("javascript:alert(1)");
  app.wait_idle();
  EXPECT_EQ(app.launcher().opened, std::vector<std::string>{"https://tarvix.app/docs.html"});
}

TEST(LinkClicks, WhichClicksLeaveTheWindow) {
  struct Case {
    const char* what;
    shell::LinkClick click;
    bool outside;
  };
  auto click = [](const char* url, bool new_window, unsigned button = 1) {
    return shell::LinkClick{url, new_window, button};
  };
  auto with = [](shell::LinkClick c, bool shell::LinkClick::*key) {
    c.*key = true;
    return c;
  };
  const Case cases[] = {
      {"new-window link", click("https://example.org/a", true), true},
      {"mail link", click("mailto:a@example.org", true), true},
      {"phone link", click("tel:+4912345", true), true},
      {"upper-case scheme", click("HTTP://example.org", true), true},
      {"ctrl-click", with(click("https://example.org", false), &shell::LinkClick::ctrl), true},
      {"shift-click", with(click("https://example.org", false), &shell::LinkClick::shift), true},
      {"plain click", click("https://example.org", false), false},
      {"middle button", click("https://example.org", true, 2), false},
      {"no button", click("https://example.org", true, 0), false},
      {"with meta", with(click("https://example.org", true), &shell::LinkClick::meta), false},
      {"with alt", with(click("https://example.org", true), &shell::LinkClick::alt), false},
      {"own origin", click("tarvix://localhost/x", true), false},
      {"file", click("file:///etc/passwd", true), false},
      {"script", click("javascript:alert(1)", true), false},
      {"no scheme", click("example.org", true), false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::opens_outside(c.click), c.outside) << c.what;
}

TEST(Updater, EveryCommandIsRefusedWithTheAclText) {
  PluginApp app;
  for (const std::string cmd : {"check", "download", "install", "download_and_install"}) {
    EXPECT_EQ(text_of(app.invoke("plugin:updater|" + cmd, nlohmann::json::object())),
              "error: Command plugin:updater|" + cmd + " not allowed by ACL");
  }
}

TEST(Dialog, AnswersPathsOrNull) {
  PluginApp app;
  auto& chooser = app.chooser();
  struct Case {
    const char* command;
    nlohmann::json args;
    shell::ChosenPaths choice;
    const char* answer;
  };
  const Case cases[] = {
      {"open", nlohmann::json::object(), std::vector<std::string>{"/home/u/a.txt"},
       R"("/home/u/a.txt")"},
      {"open",
       {{"options", {{"multiple", true}, {"directory", false}}}},
       std::vector<std::string>{"/a", "/b"},
       R"(["/a","/b"])"},
      {"open", {{"options", {{"multiple", true}}}}, std::nullopt, "null"},
      {"open", {{"options", nullptr}}, std::nullopt, "null"},
      {"save",
       {{"options", {{"defaultPath", "notes.txt"}}}},
       std::vector<std::string>{"/tmp/notes.txt"},
       R"("/tmp/notes.txt")"},
      {"save", {{"options", {{"defaultPath", "x"}}}}, std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    chooser.next = c.choice;
    EXPECT_EQ(text_of(app.invoke(std::string("plugin:dialog|") + c.command, c.args)), c.answer)
        << c.command << " " << c.args.dump();
  }
  ASSERT_EQ(chooser.opened.size(), 4u);
  EXPECT_TRUE(chooser.opened[1].multiple);
  EXPECT_FALSE(chooser.opened[1].directory);
  ASSERT_EQ(chooser.saved.size(), 2u);
  EXPECT_EQ(chooser.saved[0].default_path, "notes.txt");
}

TEST(Dialog, ReadsFiltersAndRefusesMalformedOptions) {
  PluginApp app;
  app.chooser().next = std::nullopt;
  auto r = app.invoke(
      "plugin:dialog|open",
      {{"options",
        {{"title", "Pick"}, {"filters", {{{"name", "Keys"}, {"extensions", {"pem", "key"}}}}}}}});
  EXPECT_EQ(text_of(r), "null");
  ASSERT_EQ(app.chooser().opened.size(), 1u);
  const auto& o = app.chooser().opened[0];
  EXPECT_EQ(o.title, "Pick");
  ASSERT_EQ(o.filters.size(), 1u);
  EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"pem", "key"}));

  const std::pair<nlohmann::json, const char*> bad[] = {
      {{{"options", "x"}},
       "invalid args `options` for command `open`: invalid type: string \"x\", expected a map"},
      {{{"options", {{"multiple", "yes"}}}},
       "invalid args `options` for command `open`: invalid type: string \"yes\", expected a "
       "boolean"},
      {{{"options", {{"filters", {{{"name", "K"}}}}}}},
       "invalid args `options` for command `open`: invalid type: map, expected a file filter"},
  };
  for (const auto& [args, text] : bad) {
    EXPECT_EQ(text_of(app.invoke("plugin:dialog|open", args)), std::string("error: ") + text);
  }
  EXPECT_EQ(app.chooser().opened.size(), 1u) << "no dialog for malformed options";
  EXPECT_EQ(text_of(app.invoke("plugin:dialog|message", {{"message", "hi"}})),
            "error: Command plugin:dialog|message not found");
}

TEST(Routing, ProgramCommandsAreNeverCheckedAndUnknownNamesAreNotFound) {
  BackendHarness h;
  auto tree = h.invoke("get_groups_tree");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().find("not allowed by ACL"), std::string::npos) << tree.error();
  EXPECT_EQ(text_of(h.invoke("no_such_command")), "error: Command no_such_command not found");
  EXPECT_EQ(text_of(h.invoke("plugin:updater|check")),
            "error: Command plugin:updater|check not allowed by ACL");
}

}  // namespace
}  // namespace tarvix
