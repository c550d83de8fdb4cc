// Owners of web-engine references: GTK and WebKit objects, JavaScript contexts and values,
// script message replies. The engine is not thread-safe, so these are created, used and
// released on the main thread only. Releasing one on another thread is a fault of the
// program: debug builds stop at once with a message naming it; other builds report it and
// release the reference on the main thread instead.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace tarvix::shell::gtk {

// Releases one reference of `object` with `release`, on the main thread (see above).
void release_engine_ref(gpointer object, void (*release)(gpointer), const char* what);

struct EngineUnref {
  void operator()(gpointer object) const;
};

// Owns one reference of an engine GObject.
template <class T>
using EnginePtr = std::unique_ptr<T, EngineUnref>;

// Takes an extra reference of `object` and owns it.
template <class T>
EnginePtr<T> engine_ref(T* object) {
  return EnginePtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const;
};

// Owns one reference of a script message reply (not a GObject).
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// Takes an extra reference of `reply` and owns it.
inline ReplyPtr reply_ref(WebKitScriptMessageReply* reply) {
  return ReplyPtr(reply ? webkit_script_message_reply_ref(reply) : nullptr);
}

}  // namespace tarvix::shell::gtk
