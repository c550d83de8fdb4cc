/*
 * Connects the page's script to the application through one WebKit message handler. The
 * constructor injects a script holding a random token; each message the page posts comes back
 * through on_message to handle, which checks origin and token and then emits an event or routes a
 * command. Answers return through a Responder that hops to the main thread. In the other
 * direction, attach_view subscribes the view to the event bus, and deliver calls the script's
 * __deliver function with each event.
 */
#include "shell/gtk/page_bridge.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "config/app_config.h"
#include "json/write.h"
#include "platform/glib_ptr.h"
#include "shell/gtk/main_thread.h"

namespace tarvix::shell::gtk {

namespace {

// The same name is spelled out in the script's messageHandlers lookup and in the signal detail of
// the constructor; all three must change together.
constexpr const char* kHandlerName = "tarvix";

// Defines window.__TARVIX_BRIDGE__. Replies come as {"ok":true,"value":…} or
// {"ok":false,"error":"…"}; invoke rejects with the error text. Listeners get
// {event, id, payload}. Every message carries this page's token.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__TARVIX_BRIDGE__) return;
  const handler = window.webkit.messageHandlers.tarvix;
  const token = "@TOKEN@";
  const listeners = new Map();
  let nextId = 1;
  const post = (message) =>
    handler.postMessage(Object.assign({ token }, message)).then((raw) => {
      const reply = JSON.parse(raw);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  const bridge = {
    invoke(cmd, args) {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      return post({
        kind: "invoke",
        cmd: String(cmd),
        bytes,
        args: bytes ? "null" : JSON.stringify(args === undefined ? {} : args),
      });
    },
    listen(event, callback) {
      const id = nextId++;
      listeners.set(id, { event: String(event), callback });
      return Promise.resolve(() => { listeners.delete(id); });
    },
    emit(event, payload) {
      return post({
        kind: "emit",
        event: String(event),
        payload: JSON.stringify(payload === undefined ? null : payload),
      });
    },
    metadata: { currentWindow: { label: "main" } },
  };
  // Settles once every listener has taken the event: a listener that answers with a
  // promise has taken it when the promise settles.
  Object.defineProperty(bridge, "__deliver", {
    value(event, payloadText) {
      let payload;
      try { payload = JSON.parse(payloadText); } catch (e) { return; }
      const taking = [];
      for (const [id, l] of [...listeners]) {
        if (l.event !== event) continue;
        try {
          const answer = l.callback({ event, id, payload });
          if (answer && typeof answer.then === "function") taking.push(answer.then(() => {}, () => {}));
        } catch (e) { console.error(e); }
      }
      if (taking.length > 0) return Promise.all(taking).then(() => {});
    },
  });
  Object.freeze(bridge.metadata.currentWindow);
  Object.freeze(bridge.metadata);
  Object.freeze(bridge);
  Object.defineProperty(window, "__TARVIX_BRIDGE__", { value: bridge, configurable: false, writable: false });
})();)JS";

// Gives 32 hex digits for 16 random bytes, high half first: 0xAF becomes "af". Hex digits need no
// escaping inside the script's string literal.
std::string random_token() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

// A missing property and one that is not a string both give an empty text, so callers cannot tell
// them apart. The property value and its C string are new allocations, owned here.
std::string property_text(JSCValue* object, const char* name) {
  platform::GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
  if (!v || !jsc_value_is_string(v.get())) return {};
  platform::GCharPtr text(jsc_value_to_string(v.get()));
  return text ? std::string(text.get()) : std::string();
}

// Accepts only a real boolean: a truthy 1 or "true" counts as false.
bool property_true(JSCValue* object, const char* name) {
  platform::GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
  return v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
}

std::string envelope(const CommandResult& result) {
  // The text goes in unquoted, so it must already be JSON: "null" gives {"ok":true,"value":null}.
  // An error is plain text and gets quoted.
  if (result) return R"({"ok":true,"value":)" + result->text + "}";
  return R"({"ok":false,"error":)" + json::quote(result.error()) + "}";
}

// Answers the page on the event-loop thread; keeps the reply and its JS context alive.
Responder reply_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The command may answer after the signal handler has returned, so the reply needs its own
  // reference; the deleter of the shared pointer below gives it back.
  webkit_script_message_reply_ref(reply);
  auto ctx = platform::take_ref(context);
  auto shared = std::shared_ptr<WebKitScriptMessageReply>(reply, webkit_script_message_reply_unref);
  auto ctx_shared = std::shared_ptr<JSCContext>(std::move(ctx));
  return Responder([shared, ctx_shared](CommandResult result) {
    std::string text = envelope(result);
    // The envelope is built on the answering thread; the JavaScript value is created on the main
    // one.
    run_on_main([shared, ctx_shared, text = std::move(text)]() {
      platform::GObjectPtr<JSCValue> value(jsc_value_new_string(ctx_shared.get(), text.c_str()));
      webkit_script_message_reply_return_value(shared.get(), value.get());
    });
  });
}

}  // namespace

bool is_app_origin(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin = config::kAppOrigin;
  // A bare prefix match would also accept a longer host name that begins with the origin, so the
  // next character must end the origin. The length is compared first, which keeps the index in
  // range when the URI is exactly the origin.
  return u.substr(0, origin.size()) == origin &&
         (u.size() == origin.size() || u[origin.size()] == '/' || u[origin.size()] == '?' ||
          u[origin.size()] == '#');
}

PageBridge::PageBridge(Application& app, WebKitUserContentManager* content)
    : app_(app), token_(random_token()) {
  std::string script(kBridgeScript);
  // The 7 is the length of "@TOKEN@". The token must be in place before the script text is handed
  // to WebKit below.
  script.replace(script.find("@TOKEN@"), 7, token_);
  const std::string allow = std::string(config::kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // Injected into the top frame only, so subframes do not receive the token, and at document
  // start, so the bridge exists before the page's own scripts run.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tarvix", G_CALLBACK(on_message),
                   this);
}

void PageBridge::attach_view(WebKitWebView* view) {
  // While view_ is null, handle refuses every message.
  view_ = view;
  app_.bus().attach_view(
      [view](const std::string& event, const std::string& payload, const Receipt& receipt) {
        run_on_main([view, event, payload, receipt]() { deliver(view, event, payload, receipt); });
      });
}

void PageBridge::deliver(WebKitWebView* view, const std::string& event, const std::string& payload,
                         const Receipt& receipt) {
  // Asked at delivery and not when the event was queued, as the view may have navigated in
  // between. An event for another origin is dropped.
  if (!is_app_origin(webkit_web_view_get_uri(view))) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  // Owned here whether or not WebKit sinks the floating reference: the payload's copy goes
  // once the call has been sent.
  platform::GVariantPtr arguments(g_variant_ref_sink(g_variant_builder_end(&args)));
  // The call ends once the page's listeners have taken the event, including any work they
  // answered with a promise; the receipt is held until then.
  GAsyncReadyCallback done = nullptr;
  gpointer held = nullptr;
  if (receipt) {
    // The C callback carries a single pointer, so the receipt moves to the heap until done takes
    // it back. Without a receipt there is no callback and nothing to free.
    held = new Receipt(receipt);
    done = [](GObject* source, GAsyncResult* result, gpointer data) {
      // Owns the receipt from the first line, so it is released when the callback ends, even if
      // the page's function failed.
      std::unique_ptr<Receipt> release(static_cast<Receipt*>(data));
      GError* error = nullptr;
      platform::GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
          WEBKIT_WEB_VIEW(source), result, &error));
      if (error) g_error_free(error);
    };
  }
  // The dictionary keys "event" and "payload" become variables of this function body. The null
  // world name means the page's own script world, where the bridge is defined; -1 marks the body
  // as null-terminated. A document without the bridge ends the call at once.
  webkit_web_view_call_async_javascript_function(
      view,
      "const bridge = window.__TARVIX_BRIDGE__; return bridge && bridge.__deliver(event, payload);",
      -1, arguments.get(), nullptr, nullptr, nullptr, done, held);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  // TRUE marks the message as handled; the reply itself may still be given later.
  return TRUE;
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Borrowed from the message; reply_responder takes the reference that has to last.
  JSCContext* context = jsc_value_get_context(message);
  // Only the application origin's main frame knows the token.
  const bool trusted = view_ && is_app_origin(webkit_web_view_get_uri(view_)) &&
                       jsc_value_is_object(message) && property_text(message, "token") == token_;
  if (!trusted) {
    webkit_script_message_reply_return_error_message(reply,
                                                     "call refused: not the application origin");
    return;
  }
  const std::string kind = property_text(message, "kind");
  if (kind == "emit") {
    const std::string event = property_text(message, "event");
    std::string payload = property_text(message, "payload");
    // Listeners and views parse the payload as JSON, so anything invalid, including the empty text
    // of a missing property, becomes "null".
    if (!nlohmann::json::accept(payload)) payload = "null";
    app_.bus().emit_from_page(event, payload);
    // Native listeners have already run by now, as emit calls them directly; the page's promise
    // settles after that.
    reply_responder(reply, context).respond(json_null());
    return;
  }
  Call call{property_text(message, "cmd"), std::nullopt, reply_responder(reply, context)};
  // A call flagged as bytes keeps its arguments unset, which a command can tell from an empty
  // object.
  if (!property_true(message, "bytes")) {
    // The false turns parse errors into a discarded value instead of an exception, which must not
    // pass through the C signal code. Invalid arguments then count as {}.
    auto parsed = nlohmann::json::parse(property_text(message, "args"), nullptr, false);
    if (parsed.is_discarded()) parsed = nlohmann::json::object();
    call.args = std::move(parsed);
  }
  app_.handle_call(std::move(call));
}

}  // namespace tarvix::shell::gtk
