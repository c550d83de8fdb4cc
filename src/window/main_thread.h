// The main thread: the one that runs the GTK event loop and owns every engine object.
#pragma once

#include "runtime/task.h"

namespace tarvix::shell::gtk {

// True on the main thread (the process's first thread, which runs the event loop).
bool on_main_thread();

// Runs `task` on the main thread: at once when called there, else queued to the event loop.
// A queued task, and everything it holds, is run and released on the main thread only.
void run_on_main(Task task);

}  // namespace tarvix::shell::gtk
