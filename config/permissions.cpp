/*
 * Builds the set from three clerk plugin commands, each spelled with its plugin prefix and a bar.
 */
#include "config/permissions.h"

namespace tarvix::config {

shell::PermissionSet main_window_permissions() {
  return shell::PermissionSet({
      "plugin:clerk|initialize",
      "plugin:clerk|get_client_authorization_header",
      "plugin:clerk|set_client_authorization_header",
  });
}

}  // namespace tarvix::config
