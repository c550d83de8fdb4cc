/*
 * Builds the program's window and wires the web engine to the application. The constructor starts
 * with the data manager and ends with the window, since the later objects take the earlier ones;
 * show() then loads the page. From there control comes back through signals: on_decide_policy
 * sorts navigations into those opened outside, those refused and those left to WebKit, and
 * on_automation_started lends the existing view to a driver session. Both handlers get the
 * MainWindow as a raw pointer, so it must stay alive while they can fire.
 */
#include "window/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/icons.h"
#include "platform/owner_only_umask.h"
#include "shell/link_clicks.h"
#include "window/asset_scheme.h"
#include "window/main_thread.h"

namespace tarvix::shell::gtk {

namespace {

// The page needs none of these; left on, they cost start-up time and memory.
void disable_unused_features(WebKitSettings* settings, bool automation) {
  // The web inspector is available in an automation run only.
  webkit_settings_set_enable_developer_extras(settings, automation ? TRUE : FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

// The link click behind a navigation, when it is one.
std::optional<LinkClick> link_click(WebKitNavigationAction* action, WebKitPolicyDecisionType type,
                                    const char* uri) {
  // Script-driven loads, form submissions and reloads have other types; they yield no click and go
  // on to the navigation filters.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return std::nullopt;
  }
  const guint mods = webkit_navigation_action_get_modifiers(action);
  // Filled by position: address, new window, mouse button, Control, Shift, Meta or Super, Alt. A
  // null address becomes an empty string, as std::string cannot be built from null.
  return LinkClick{uri ? uri : "",
                   type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                   webkit_navigation_action_get_mouse_button(action),
                   (mods & GDK_CONTROL_MASK) != 0,
                   (mods & GDK_SHIFT_MASK) != 0,
                   (mods & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
                   (mods & GDK_MOD1_MASK) != 0};
}

void set_window_icon(GtkWindow* window) {
  const auto pixels = config::window_icon_rgba();
  // The pixbuf borrows the pixels, and GTK keeps a reference to it, so they must outlive this
  // call; the null destroy function leaves them unfreed. A pixel is four bytes, red, green, blue
  // and alpha, so a row of 32 pixels would take 128.
  EnginePtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
      pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kWindowIconWidth,
      config::kWindowIconHeight, config::kWindowIconWidth * 4, nullptr, nullptr));
  gtk_window_set_icon(window, icon.get());
}

// Lets the view accept `pem` for each host it names, beside the system's certificates.
void allow_certificate(WebKitWebContext* context, const std::string& pem) {
  GError* error = nullptr;
  EnginePtr<GTlsCertificate> certificate(g_tls_certificate_new_from_pem(pem.c_str(), -1, &error));
  if (!certificate) {
    // Start-up goes on without the certificate; a bad PEM text is reported, not fatal.
    std::fprintf(stderr, "The extra certificate is not usable: %s\n", error->message);
    g_error_free(error);
    return;
  }
  // Null when the certificate's names are not available; the loop then allows no host.
  GPtrArray* names = g_tls_certificate_get_dns_names(certificate.get());
  for (guint i = 0; names && i < names->len; ++i) {
    auto* name = static_cast<GBytes*>(g_ptr_array_index(names, i));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
    // GBytes has a length but no terminating NUL, and the call below takes a C string; the sized
    // copy adds the terminator.
    const std::string host(data, size);
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
  }
  if (names) g_ptr_array_unref(names);
}

}  // namespace

// WebKit's child processes inherit the environment, so the value has to be set before they start.
void prepare_web_engine_environment() {
  // Compositing would bring up an OpenGL stack in both processes before the first frame;
  // the page draws fine without it. A value the user set wins.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

MainWindow::MainWindow(Application& app, std::span<const Asset> assets, WindowOptions options)
    : app_(app) {
  const auto& dir = app.data_dir();
  const std::string data = (dir / "webview").string();
  const std::string cache = (dir / "webview-cache").string();
  {
    // WebKit's network process writes the page's storage and caches into the data folder
    // under the umask it starts with; a DNS look-up needs it, so it starts inside this scope.
    const platform::OwnerOnlyUmask private_files;
    data_manager_.reset(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
    webkit_web_context_prefetch_dns(context_.get(), "localhost");
  }
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context_.get(), assets);
  if (!options.extra_trusted_certificate.empty()) {
    allow_certificate(context_.get(), options.extra_trusted_certificate);
  }
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_.reset(webkit_user_content_manager_new());
  // The bridge and the guard script go onto the content manager before anything loads, so the
  // first document already starts with both.
  bridge_ = std::make_unique<PageBridge>(app, content_.get());
  // Null lists put this script into frames of any address, whereas the bridge's own script is
  // limited to the top frame of the application origin.
  const UserScriptPtr guard(
      webkit_user_script_new(kNewWindowGuardScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), guard.get());

  // These three properties can be set only at construction, hence g_object_new with all of them at
  // once.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content_.get(),
      "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  disable_unused_features(webkit_web_view_get_settings(view_), options.automation);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  bridge_->attach_view(view_);
  // Asked from any thread; the view is moved on the main thread.
  app_.on_navigate_main = [view = view_](const std::string& url) {
    // The task holds its own copy of `url`, since the caller's string may be gone by the time the
    // loop runs it.
    run_on_main([view, url] { webkit_web_view_load_uri(view, url.c_str()); });
  };

  const auto& cfg = config::kMainWindow;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(cfg.title);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  set_window_icon(GTK_WINDOW(window_));
  gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
  GdkGeometry hints{};
  hints.min_width = cfg.min_width;
  hints.min_height = cfg.min_height;
  // GDK_HINT_MIN_SIZE makes GTK read the two minimum fields alone; the zeroes in the rest of
  // `hints` have no effect.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The container takes over the new view's floating reference, so the view now belongs to the
  // window.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (cfg.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view_));
  // Makes gtk_main() return in run(), which then flushes the stores and exits.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

void MainWindow::show() {
  // Loading first lets the web process start while the window is realised.
  const std::string url = std::string(config::kAppOrigin) + "/";
  // Returns at once; the load proceeds under the event loop and passes through on_decide_policy,
  // so the filters must accept the application origin.
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(window_);
}

// TRUE tells WebKit the decision has been made here; FALSE leaves it to the default handling. A
// click that opens outside returns before allow_navigation is asked.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  // Response decisions keep WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  // Borrowed from the request, so it is used only within this call; it may be null, which both
  // uses below allow for.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto& app = static_cast<MainWindow*>(self)->app_;
  if (auto click = link_click(action, type, uri); click && opens_outside(*click)) {
    webkit_policy_decision_ignore(decision);
    app.open_link(click->url);
    return TRUE;
  }
  // The navigation filters see every navigation, a new window's too; the program opens no
  // second window, so a new-window action not handed to the opener is refused here.
  if (!app.allow_navigation(uri ? uri : "") ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // allow_navigation stands first in the test so that it also runs for a new window; with the
    // operands swapped, the || would skip it.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The application info must be set during this signal, as WebKit ignores it once the session is
// fully created; the driver matches the requested browser name and version against it.
void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  const ApplicationInfoPtr info(webkit_application_info_new());
  const std::string name(config::kProductName);
  webkit_application_info_set_name(info.get(), name.c_str());
  const auto& v = config::kSemanticVersion;
  webkit_application_info_set_version(info.get(), v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info.get());
  // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast. It can
  // capture nothing, so the window arrives as `data`.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     // Hands out the existing view, built with is-controlled-by-automation set,
                     // which WebKit requires of a view returned here.
                     return static_cast<MainWindow*>(data)->view_;
                   }),
                   self);
}

}  // namespace tarvix::shell::gtk
