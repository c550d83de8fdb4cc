// The page's call bridge: window.__TARVIX_BRIDGE__ in the main frame of the application
// origin, its calls into the application and the events delivered back.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/application.h"

namespace tarvix::shell::gtk {

class PageBridge {
 public:
  // Installs the bridge script and its message handler on `content`.
  PageBridge(Application& app, WebKitUserContentManager* content);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Routes events of the application to `view`, while it shows the application origin.
  void attach_view(WebKitWebView* view);

 private:
  // Hands one event to the page's listeners, holding `receipt` until they have taken it.
  static void deliver(WebKitWebView* view, const std::string& event, const std::string& payload,
                      const Receipt& receipt);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  Application& app_;
  WebKitWebView* view_ = nullptr;  // not owned; lives as long as the window
  std::string token_;
};

// True when `uri` is a page of the application origin.
bool is_app_origin(const char* uri);

}  // namespace tarvix::shell::gtk
