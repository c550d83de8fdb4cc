// Serves the embedded web assets under tarvix://localhost.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "shell/assets.h"

namespace tarvix::shell::gtk {

// Registers the scheme on the context, marked secure, local and CORS-enabled.
// `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, std::span<const Asset> assets);

}  // namespace tarvix::shell::gtk
