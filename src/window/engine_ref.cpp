/*
 * Drops engine references at once on the main thread, and reports a release attempted on any
 * other.
 */
#include "window/engine_ref.h"

#include <cstdio>
#include <cstdlib>

#include "window/main_thread.h"

namespace tarvix::shell::gtk {

void release_engine_ref(gpointer object, void (*release)(gpointer), const char* what) {
  if (on_main_thread()) return release(object);
  std::fprintf(stderr, "A web-engine object (%s) was released off the main thread\n", what);
  std::fflush(stderr);
#ifndef NDEBUG
  std::abort();
#else
  run_on_main([object, release] { release(object); });
#endif
}

void EngineUnref::operator()(gpointer object) const {
  // Null is ruled out first because G_OBJECT_TYPE_NAME reads the object's class.
  if (object) release_engine_ref(object, g_object_unref, G_OBJECT_TYPE_NAME(object));
}

}  // namespace tarvix::shell::gtk
