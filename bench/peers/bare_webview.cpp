// The benchmarks' peer: a bare WebKitGTK window of the same size showing an empty page.
// Prints "ready <wall-clock ms>" when the page has loaded and a frame was drawn. Options:
//   --automation  launched and driven by WebDriver like the program; its page then marks
//                 "first-render" on its first animation frame
//   --equal       the program's engine settings: compositing off, document-viewer cache model
//   --editable    the page is one focused editable box, for typing into
//   --page URI    shows URI instead; its script messages to "echo" are answered with the
//                 message's own text
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body><script>"
    "requestAnimationFrame(() => performance.mark('first-render'));"
    "</script></body></html>";

// The script stands after the box because the element has to exist before it can be focused.
constexpr const char* kEditablePage =
    "<!doctype html><html><body style='margin:0;background:#0c0c14;color:#d0d0e0'>"
    "<div id=bench contenteditable style='width:1000px;height:200px;font:13px monospace;"
    "outline:none'></div><script>document.getElementById('bench').focus();"
    "requestAnimationFrame(() => performance.mark('first-render'));</script></body></html>";

bool has_option(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

// Prints wall-clock time, which another process can compare with its own. Output to a pipe is
// buffered, so without the flush a waiting reader would not see the line while the window stays
// open. G_SOURCE_REMOVE makes the callback run once.
gboolean report_ready(GtkWidget*, GdkFrameClock*, gpointer) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf(
      "ready %lld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The signal also fires for earlier stages of a load, and only the last one counts.
  if (event == WEBKIT_LOAD_FINISHED)
    gtk_widget_add_tick_callback(GTK_WIDGET(view), report_ready, nullptr, nullptr);
}

// The loop stops one short of the end, so an option given last without a value yields null. The
// result points into argv and must not be freed.
const char* option_value(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

// The converted text and the new value both belong to this function and are released once the
// reply is given. TRUE tells WebKit that the message was handled.
gboolean answer_echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer) {
  char* text = jsc_value_to_string(message);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

// Hands the driver the window's existing view, so the session steers that one and opens no other.
WebKitWebView* answer_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

// The session object first appears with this signal, so its name and its create-web-view handler
// can only be set here.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare_webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(answer_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  const bool automation = has_option(argc, argv, "--automation");
  const bool equal = has_option(argc, argv, "--equal");
  // Set before GTK starts and before WebKit launches its helper processes, which inherit the
  // environment.
  if (equal) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (equal) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const char* page = option_value(argc, argv, "--page");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (page) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo",
                                                                           nullptr);
    // The "::echo" detail limits the handler to messages posted under the name registered just
    // above.
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(answer_echo),
                     nullptr);
  }
  // These three properties can only be given at construction, so the view is built with
  // g_object_new and the context and content manager have to be ready by now.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "is-controlled-by-automation", automation, nullptr));
  // The view holds its own reference to the manager, so the one from creation can go.
  g_object_unref(content);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Connected after the view is made, because the view is passed along as the handler's data.
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  // Connected before any load starts, so the finished event cannot be missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and with it the process.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  if (page)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              has_option(argc, argv, "--editable") ? kEditablePage : kPage,
                              nullptr);
  gtk_main();
  return 0;
}
