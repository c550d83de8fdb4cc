// The page's call bridge: window.__TARVIX_BRIDGE__ in the main frame of the application
// origin, its calls into the application and the events delivered back. A message is read in
// its handler and nothing of the engine is kept: a request waiting for its answer is held by
// its reply alone, and answered with a plain text.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/application.h"
#include "shell/page_outbox.h"
#include "window/paged_answers.h"
#include "window/pending_replies.h"

namespace tarvix::shell::gtk {

class PageBridge {
 public:
  // Installs the bridge script and its message handler on `content`.
  PageBridge(Application& app, WebKitUserContentManager* content);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge();

  // Routes events of the application to `view`, while it shows the application origin.
  void attach_view(WebKitWebView* view);

 private:
  // The responder of one call of the page. It carries the request's id alone, so whichever
  // thread ends the call holds no engine reference; the answer is given on the main thread.
  Responder responder_for(WebKitScriptMessageReply* reply);
  // Answers `waiting`, a call of `document`, with the first part of `result` and holds the
  // rest until the page has taken its last part. On the main thread.
  static void answer_in_parts(const std::weak_ptr<PendingReplies>& replies,
                              const std::weak_ptr<PagedAnswers>& paged, std::uint64_t document,
                              PendingReplies::Id waiting, CommandResult result);
  // Answers `reply` with the next part of the answer held as `id`, once it is there.
  void take_part(PagedAnswers::Id id, WebKitScriptMessageReply* reply);
  // Queues one event for the page, whose listeners take it with the next batch. The batch goes
  // out once the main thread has run what was queued for it with the event, so that events
  // that come together (a screen's output in several pieces) go out together.
  void deliver(ViewEvent event);
  // Answers the page's waiting request with the next batch, once there is one.
  void send_batch();
  // Answers the waiting request with `text` (a reply as the bridge script reads it).
  void answer_waiting(const std::string& text);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  Application& app_;
  WebKitWebView* view_ = nullptr;  // not owned; lives as long as the window
  std::string token_;
  PageOutbox outbox_;
  // The mark of the document that is the view's page, from its first request for events.
  std::string page_;
  // The page's requests waiting for an answer. Responders reach the table only through weak
  // handles, and only on the main thread.
  std::shared_ptr<PendingReplies> replies_ = std::make_shared<PendingReplies>();
  // Answers in pages whose later parts the page is still taking.
  std::shared_ptr<PagedAnswers> paged_ = std::make_shared<PagedAnswers>();
  // The page's request for the next batch, while it waits for one.
  std::optional<PendingReplies::Id> waiting_;
  // The main loop's source that sends the next batch, while one is due.
  guint batch_due_ = 0;
};

// True when `uri` is a page of the application origin.
bool is_app_origin(const char* uri);

}  // namespace tarvix::shell::gtk
