#include "window/main_thread.h"

#include <glib.h>
#include <unistd.h>

namespace tarvix::shell::gtk {

bool on_main_thread() {
  return gettid() == getpid();
}

void run_on_main(Task task) {
  if (on_main_thread()) return task();
  // Queued as an idle source rather than handed to g_main_context_invoke, which runs the task
  // on the calling thread whenever that thread can take the context (before the loop runs).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)),  // owned by the idle source until it has run
      [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace tarvix::shell::gtk
