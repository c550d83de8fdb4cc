/*
 * Answers the web view's requests for the app's own scheme from assets held in memory.
 * Registration hands WebKit the serve callback with a small table of assets; serve checks the
 * origin, looks up the path and replies with the bytes, type and configured headers, or with a
 * not-found error. The asset bytes are not copied on the way.
 */
#include "window/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "config/app_config.h"
#include "config/security.h"
#include "runtime/joined.h"
#include "window/engine_ref.h"

namespace tarvix::shell::gtk {

namespace {

// Allocated once per registration and deleted by WebKit through the destroy callback; it holds
// only a view, not the assets themselves.
struct SchemeAssets {
  std::span<const Asset> assets;
};

// WebKit does not take over the error, so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const SchemeAssets*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin_prefix = joined({config::kAppOrigin, "/"});
  if (uri != config::kAppOrigin && uri.rfind(origin_prefix, 0) != 0)
    return finish_not_found(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = resolve_asset(table->assets, path ? path : "");
  if (!asset) return finish_not_found(request);

  // With a null destroy function the stream neither copies nor frees the bytes, so they must stay
  // valid until WebKit has read them, which may be after this function returns.
  EnginePtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(asset->data, asset->size, nullptr));
  EnginePtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->size)));
  const std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : config::response_headers(*asset)) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::span<const Asset> assets) {
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new SchemeAssets{assets},
      [](gpointer data) { delete static_cast<SchemeAssets*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tarvix::shell::gtk
