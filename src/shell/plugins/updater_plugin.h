// The self-update plugin, registered with its settings. The main window's permission set
// grants none of its commands, so the page's calls are refused before they reach it.
#pragma once

#include <string>
#include <vector>

#include "shell/plugin.h"

namespace tarvix::shell {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest addresses
  std::string pubkey;                  // base64 public-key file the releases are checked with
};

// Nothing when there is exactly one https endpoint whose path is "/updates/latest.json"
// and the key is a base64 key file of two lines whose second holds an "Ed" key; else why not.
Status check_updater_settings(const UpdaterSettings& settings);

class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterSettings settings) : settings_(std::move(settings)) {}
  std::string name() const override { return "updater"; }
  // Fails the start-up when the built-in settings are malformed.
  Status setup(AppHandle&) override { return check_updater_settings(settings_); }
  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

}  // namespace tarvix::shell
