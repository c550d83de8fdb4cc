// Owners of web-engine references: GTK and WebKit objects, script message replies, and the
// JavaScript values a message handler reads while it runs (none is kept past it). The engine is not
// thread-safe, so these are created, used and released on the main thread only. Releasing one on
// another thread is a fault of the program: debug builds stop at once with a message naming it;
// other builds report it and release the reference on the main thread instead. The window layer
// releases engine references only through these owners (tests/suites/engine_refs.sh checks it).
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

// Releases an engine object that is not a GObject with its own `Unref`; `Name` names it.
template <class T, void (*Unref)(T*), const char* Name>
struct EngineUnrefWith {
  void operator()(T* object) const {
    if (object)
      release_engine_ref(
          object, [](gpointer p) { Unref(static_cast<T*>(p)); }, Name);
  }
};

inline constexpr char kReplyName[] = "WebKitScriptMessageReply";
inline constexpr char kUserScriptName[] = "WebKitUserScript";
inline constexpr char kApplicationInfoName[] = "WebKitApplicationInfo";

// One reference of a script message reply.
using ReplyPtr = std::unique_ptr<
    WebKitScriptMessageReply,
    EngineUnrefWith<WebKitScriptMessageReply, webkit_script_message_reply_unref, kReplyName>>;
using UserScriptPtr =
    std::unique_ptr<WebKitUserScript,
                    EngineUnrefWith<WebKitUserScript, webkit_user_script_unref, kUserScriptName>>;
using ApplicationInfoPtr = std::unique_ptr<
    WebKitApplicationInfo,
    EngineUnrefWith<WebKitApplicationInfo, webkit_application_info_unref, kApplicationInfoName>>;

// Takes an extra reference of `reply` and owns it.
inline ReplyPtr reply_ref(WebKitScriptMessageReply* reply) {
  return ReplyPtr(reply ? webkit_script_message_reply_ref(reply) : nullptr);
}

}  // namespace tarvix::shell::gtk
