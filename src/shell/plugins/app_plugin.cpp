#include "shell/plugins/app_plugin.h"

#include <nlohmann/json.hpp>
#include <string>

#include "config/app_config.h"

namespace tarvix::shell {

namespace {

class AppPlugin : public Plugin {
 public:
  std::string name() const override { return "app"; }

  bool handle(AppHandle&, Call& call) override {
    std::string_view text;
    if (call.command == "name") {
      text = config::kProductName;
    } else if (call.command == "version") {
      text = config::kVersion;
    } else {
      return false;
    }
    call.responder.respond(JsonText{nlohmann::json(std::string(text)).dump()});
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() {
  return std::make_unique<AppPlugin>();
}

}  // namespace tarvix::shell
