// The main window: one GtkWindow holding one WebKitWebView of the application origin.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "shell/application.h"
#include "shell/assets.h"
#include "window/engine_ref.h"
#include "window/page_bridge.h"

namespace tarvix::shell::gtk {

// Sets the web engine's process-wide switches; call before any thread exists.
void prepare_web_engine_environment();

struct WindowOptions {
  bool automation = false;  // allow WebDriver to drive the view
  // A PEM certificate the web view accepts for the hosts it names; empty: none.
  std::string extra_trusted_certificate;
};

class MainWindow {
 public:
  // Builds the window, its web view, the asset scheme and the page bridge; shows nothing yet.
  MainWindow(Application& app, std::span<const Asset> assets, WindowOptions options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and loads the application page. Closing the window quits the loop.
  void show();

  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);

  Application& app_;
  EnginePtr<WebKitWebsiteDataManager> data_manager_;
  EnginePtr<WebKitWebContext> context_;
  EnginePtr<WebKitUserContentManager> content_;
  std::unique_ptr<PageBridge> bridge_;
  GtkWidget* window_ = nullptr;    // owned by GTK (toplevel)
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace tarvix::shell::gtk
