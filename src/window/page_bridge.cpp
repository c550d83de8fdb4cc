#include "window/page_bridge.h"

#include <sodium.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "config/app_config.h"
#include "json/page_json.h"
#include "platform/glib_ptr.h"
#include "runtime/base64.h"
#include "runtime/secret_text.h"
#include "window/bridge_reply.h"
#include "window/main_thread.h"

namespace tarvix::shell {
// Defines window.__TARVIX_BRIDGE__: page_bridge.js, embedded at build time. Its one
// "@TOKEN@" is replaced by this page's token.
extern const std::string_view kPageBridgeScript;
}  // namespace tarvix::shell

namespace tarvix::shell::gtk {

namespace {

constexpr const char* kHandlerName = "tarvix";
// Payload text per batch: enough to keep the terminal busy, small enough that the next
// batch is ready while the page takes this one.
constexpr std::size_t kBatchLimit = 256u << 10;
// The answer to a request for events that gets none.
constexpr const char* kEmptyBatch = R"({"ok":true,"value":{"batch":0,"events":[]}})";
// The answer to a request of a document that is no longer the view's page.
constexpr const char* kPageGone = R"({"ok":false,"error":"page gone"})";
// The answer to a request for a part of an answer that is no longer held.
constexpr const char* kPartGone = R"({"ok":false,"error":"call was dropped without an answer"})";
// The answer to a message that has no value to give back.
constexpr const char* kNullAnswer = R"({"ok":true,"value":null})";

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

// The text may be a secret (a command's arguments): the engine's copy is wiped once taken.
std::string property_text(JSCValue* object, const char* name) {
  EnginePtr<JSCValue> v(jsc_value_object_get_property(object, name));
  if (!v || !jsc_value_is_string(v.get())) return {};
  platform::GCharPtr text(jsc_value_to_string(v.get()));
  if (!text) return {};
  std::string copy(text.get());
  sodium_memzero(text.get(), copy.size());
  return copy;
}

bool property_true(JSCValue* object, const char* name) {
  EnginePtr<JSCValue> v(jsc_value_object_get_property(object, name));
  return v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
}

// The byte arguments the bridge script sent apart, {"key":"<base64>",…}, each put into
// `args` as a binary value, which commands read as they read an array of byte values. A
// value that is not base64 leaves its key out, so the command reports it missing.
// Typed text may be a secret: the copies made here are wiped once used.
void add_byte_arguments(nlohmann::json& args, const std::string& bytes_json) {
  if (bytes_json.empty()) return;
  auto bytes = nlohmann::json::parse(bytes_json, nullptr, false);
  if (!bytes.is_object()) return;
  for (auto& [key, text] : bytes.items()) {
    if (!text.is_string()) continue;
    auto& encoded = text.get_ref<std::string&>();
    if (auto decoded = base64_decode(encoded))
      args[key] = nlohmann::json::binary(std::move(*decoded));
    wipe(encoded);
  }
}

}  // namespace

bool is_app_origin(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin = config::kAppOrigin;
  return u.substr(0, origin.size()) == origin &&
         (u.size() == origin.size() || u[origin.size()] == '/' || u[origin.size()] == '?' ||
          u[origin.size()] == '#');
}

PageBridge::PageBridge(Application& app, WebKitUserContentManager* content)
    : app_(app), token_(random_token()), outbox_(kBatchLimit) {
  std::string script(kPageBridgeScript);
  script.replace(script.find("@TOKEN@"), 7, token_);
  const std::string allow = std::string(config::kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const UserScriptPtr user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, user_script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tarvix", G_CALLBACK(on_message),
                   this);
}

void PageBridge::attach_view(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  app_.bus().attach_view([this](ViewEvent event) {
    run_on_main([this, event = std::move(event)]() mutable { deliver(std::move(event)); });
  });
}

PageBridge::~PageBridge() {
  if (batch_due_ != 0) g_source_remove(batch_due_);
}

void PageBridge::deliver(ViewEvent event) {
  if (!is_app_origin(webkit_web_view_get_uri(view_))) return;
  outbox_.push(std::move(event));
  if (batch_due_ != 0) return;
  // Just below the priority of the tasks run_on_main queues, above drawing.
  batch_due_ = g_idle_add_full(
      G_PRIORITY_DEFAULT + 1,
      [](gpointer self) -> gboolean {
        auto* bridge = static_cast<PageBridge*>(self);
        bridge->batch_due_ = 0;
        bridge->send_batch();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

Responder PageBridge::responder_for(WebKitScriptMessageReply* reply) {
  const PendingReplies::Id id = replies_->hold(reply);
  return Responder([replies = std::weak_ptr<PendingReplies>(replies_),
                    paged = std::weak_ptr<PagedAnswers>(paged_), document = paged_->document(),
                    id](CommandResult result) {
    if (result && result->more) {
      run_on_main([replies, paged, document, id, result = std::move(result)]() mutable {
        answer_in_parts(replies, paged, document, id, std::move(result));
      });
      return;
    }
    run_on_main([replies, id, text = reply_text(std::move(result))]() mutable {
      if (auto held = replies.lock()) held->answer(id, text);
      wipe(text);
    });
  });
}

void PageBridge::answer_in_parts(const std::weak_ptr<PendingReplies>& replies,
                                 const std::weak_ptr<PagedAnswers>& paged, std::uint64_t document,
                                 PendingReplies::Id waiting, CommandResult result) {
  auto held = replies.lock();
  auto answers = paged.lock();
  if (!held || !answers) return;
  // A call of a document that is gone: nobody will take the rest.
  if (answers->document() != document) return held->answer(waiting, kPartGone);
  const PagedAnswers::Id more = answers->hold(std::move(result->more));
  held->answer(waiting, reply_text(std::move(result), more));
}

void PageBridge::take_part(PagedAnswers::Id id, WebKitScriptMessageReply* reply) {
  std::shared_ptr<MorePages> more = paged_->find(id);
  if (!more) return return_text(reply, kPartGone);
  const PendingReplies::Id waiting = replies_->hold(reply);
  // The next part may wait for the session that makes it: never on the main thread.
  app_.workers().spawn([more = std::move(more), id, waiting,
                        replies = std::weak_ptr<PendingReplies>(replies_),
                        paged = std::weak_ptr<PagedAnswers>(paged_)]() {
    Result<AnswerPage> part = more->next();
    const bool last = !part || part->last;
    std::string text =
        part ? reply_text(JsonText{std::move(part->array)}, last ? std::nullopt : std::optional(id))
             : reply_text(std::move(part).take_error());
    run_on_main([replies, paged, id, waiting, last, text = std::move(text)]() {
      if (auto answers = paged.lock(); answers && last) answers->release(id);
      if (auto held = replies.lock()) held->answer(waiting, text);
    });
  });
}

void PageBridge::send_batch() {
  if (!waiting_ || outbox_.empty()) return;
  std::string text = R"({"ok":true,"value":)";
  outbox_.append_batch(text);
  text += '}';
  answer_waiting(text);
}

void PageBridge::answer_waiting(const std::string& text) {
  replies_->answer(*waiting_, text);
  waiting_.reset();
}

// A new page starts afresh: the old one takes nothing more.
void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  auto* bridge = static_cast<PageBridge*>(self);
  bridge->outbox_.clear();
  bridge->paged_->clear();
  // The old document may still run its scripts; the new one's first request names the page.
  bridge->page_.clear();
  if (bridge->waiting_) bridge->answer_waiting(kPageGone);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  return TRUE;
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only the application origin's main frame knows the token.
  const bool trusted = view_ && is_app_origin(webkit_web_view_get_uri(view_)) &&
                       jsc_value_is_object(message) && property_text(message, "token") == token_;
  if (!trusted) {
    return return_text(reply, "call refused: not the application origin");
  }
  const std::string kind = property_text(message, "kind");
  if (kind == "take") {
    const std::string page = property_text(message, "page");
    if (property_true(message, "first")) {
      page_ = page;
      // A request still waiting is the previous document's.
      if (waiting_) answer_waiting(kPageGone);
    }
    if (page.empty() || page != page_) return return_text(reply, kPageGone);
    // One request waits at a time: an earlier one of this page gets an empty batch.
    if (waiting_) answer_waiting(kEmptyBatch);
    waiting_ = replies_->hold(reply);
    send_batch();
    return;
  }
  if (kind == "part") {
    return take_part(std::strtoull(property_text(message, "id").c_str(), nullptr, 10), reply);
  }
  if (kind == "taken") {
    outbox_.taken(std::strtoull(property_text(message, "batch").c_str(), nullptr, 10));
    return return_text(reply, kNullAnswer);
  }
  if (kind == "emit") {
    const std::string event = property_text(message, "event");
    std::string payload = property_text(message, "payload");
    if (nlohmann::json::accept(payload)) {
      app_.bus().emit_from_page(event, payload);
    } else {
      app_.bus().emit_from_page(event, "null");
    }
    wipe(payload);
    return return_text(reply, kNullAnswer);
  }
  std::string args = property_text(message, "args");
  auto parsed = tarvix::json::parse_page_json(args);
  wipe(args);
  if (parsed.is_discarded()) parsed = nlohmann::json::object();
  std::string byte_args = property_text(message, "byteArgs");
  if (parsed.is_object()) add_byte_arguments(parsed, byte_args);
  wipe(byte_args);
  app_.handle_call(Call{property_text(message, "cmd"), std::move(parsed), responder_for(reply)});
}

}  // namespace tarvix::shell::gtk
