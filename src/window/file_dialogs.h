// The dialog plugin with GTK's native file chooser.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/plugin.h"

namespace tarvix::shell::gtk {

// The "dialog" plugin; each dialog is shown on the main loop, over the window that
// `parent` answers at that moment (none when it answers null). Without `parent`, over the
// program's visible top-level window.
std::unique_ptr<Plugin> make_dialog_plugin(std::function<GtkWindow*()> parent = {});

}  // namespace tarvix::shell::gtk
