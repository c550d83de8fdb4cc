// The settings handed to plugins when they start.
#pragma once

#include <string>
#include <vector>

namespace tarvix::config {

struct ShellSettings {
  bool open;  // the process shell's "open" command is on
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest addresses
  std::string pubkey;                  // base64 public-key file the releases are checked with
};

ShellSettings shell_settings();
// The endpoint and key are build settings (TARVIX_UPDATE_ENDPOINT, TARVIX_UPDATE_PUBKEY).
UpdaterSettings updater_settings();

}  // namespace tarvix::config
