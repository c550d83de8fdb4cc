#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <memory>

namespace tarvix::shell::gtk {

void run_on_main(Task task) {
  auto* boxed = new Task(std::move(task));  // owned by the idle source until it runs
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace tarvix::shell::gtk
