/*
 * Answers two commands about the program with JSON strings taken from details stored at
 * construction; for another command it returns false and leaves the call unanswered.
 */
#include "shell/plugins/app_plugin.h"

#include <string>

#include "json/write.h"

namespace tarvix::shell {

namespace {

class AppPlugin : public Plugin {
 public:
  explicit AppPlugin(AppInfo info) : info_(std::move(info)) {}
  std::string name() const override { return "app"; }

  bool handle(AppHandle&, Call& call) override {
    // Only borrows from info_, which lives as long as the plugin.
    std::string_view text;
    if (call.command == "name") {
      text = info_.name;
    } else if (call.command == "version") {
      text = info_.version;
    } else {
      return false;
    }
    call.responder.respond(JsonText{json::quote(text)});
    return true;
  }

 private:
  AppInfo info_;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin(AppInfo info) {
  return std::make_unique<AppPlugin>(std::move(info));
}

}  // namespace tarvix::shell
