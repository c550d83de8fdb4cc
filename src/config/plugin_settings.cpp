/*
 * Gathers the product constants and build-time macros into the settings that build_app passes to
 * the builder and the plugins.
 */
#include "config/plugin_settings.h"

#include "config/app_config.h"

#ifndef TARVIX_UPDATE_ENDPOINT
#error "TARVIX_UPDATE_ENDPOINT is set by the build"
#endif
#ifndef TARVIX_UPDATE_PUBKEY
#error "TARVIX_UPDATE_PUBKEY is set by the build"
#endif

namespace tarvix::config {

shell::AppInfo app_info() {
  return {.name = std::string(kProductName), .version = std::string(kVersion)};
}

ShellSettings shell_settings() {
  return {.open = true};
}

// The endpoint list holds exactly one entry, taken from the macro.
UpdaterSettings updater_settings() {
  return {.endpoints = {TARVIX_UPDATE_ENDPOINT}, .pubkey = TARVIX_UPDATE_PUBKEY};
}

}  // namespace tarvix::config
