// Running work on the event-loop thread from any thread.
#pragma once

#include "runtime/task.h"

namespace tarvix::shell::gtk {

// Queues `task` to run once on the default main context (the event-loop thread).
void run_on_main(Task task);

}  // namespace tarvix::shell::gtk
