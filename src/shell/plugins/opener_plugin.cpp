/*
 * Builds the shared address-opening plugin with the opener's command, always enabled, while the
 * shell's follows a setting.
 */
#include "shell/plugins/opener_plugin.h"

namespace tarvix::shell {

std::unique_ptr<Plugin> make_opener_plugin(UriLauncher launcher) {
  return std::make_unique<UriOpenPlugin>(UriOpenPlugin::Command{"opener", "open_url", "url", true},
                                         std::move(launcher));
}

}  // namespace tarvix::shell
