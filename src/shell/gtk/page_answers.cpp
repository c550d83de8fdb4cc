#include "shell/gtk/page_answers.h"

#include <sodium.h>

#include <cstring>

#include "config/app_config.h"
#include "shell/gtk/page_bridge.h"

namespace tarvix::shell::gtk {

namespace {

// A string value whose bytes are wiped when the last holder lets them go.
GVariant* secret_string(const std::string& text) {
  struct Bytes {
    char* data;
    std::size_t size;
  };
  auto* held = new Bytes{static_cast<char*>(g_malloc(text.size() + 1)), text.size() + 1};
  std::memcpy(held->data, text.c_str(), held->size);
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data, held->size,
      [](gpointer p) {
        auto* b = static_cast<Bytes*>(p);
        sodium_memzero(b->data, b->size);
        g_free(b->data);
        delete b;
      },
      held);
  GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, FALSE);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

PageAnswers::PageAnswers(WebKitWebView* view)
    : view_(view),
      // The origin is checked again in the page: the view may have moved on since.
      body_("if (window.location.origin === \"" + std::string(config::kAppOrigin) +
            "\") window.__TARVIX_ANSWER__(page, request, text);") {}

void PageAnswers::answer(const PageRequest& request, const std::string& text) const {
  if (!is_app_origin(webkit_web_view_get_uri(view_))) return;
  // Marks the page made itself; a text the engine cannot take as a string has no document.
  if (!g_utf8_validate(request.page.c_str(), -1, nullptr) ||
      !g_utf8_validate(request.id.c_str(), -1, nullptr))
    return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "page", g_variant_new_string(request.page.c_str()));
  g_variant_builder_add(&args, "{sv}", "request", g_variant_new_string(request.id.c_str()));
  g_variant_builder_add(&args, "{sv}", "text", secret_string(text));
  webkit_web_view_call_async_javascript_function(
      view_, body_.c_str(), static_cast<gssize>(body_.size()), g_variant_builder_end(&args),
      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tarvix::shell::gtk
