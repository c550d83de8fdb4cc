/*
 * Gives back engine references on the main thread and reports a release made elsewhere.
 */
#include "shell/gtk/engine_ref.h"

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/main_thread.h"

namespace tarvix::shell::gtk {

namespace {

// Fits the gpointer signature that release_engine_ref calls, as WebKit's function takes a typed
// reply.
void unref_reply(gpointer reply) {
  webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply));
}

}  // namespace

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
  // The type name is read while the reference is still held, since the release may free the
  // object.
  if (object) release_engine_ref(object, g_object_unref, G_OBJECT_TYPE_NAME(object));
}

void ReplyUnref::operator()(WebKitScriptMessageReply* reply) const {
  if (reply) release_engine_ref(reply, unref_reply, "WebKitScriptMessageReply");
}

}  // namespace tarvix::shell::gtk
