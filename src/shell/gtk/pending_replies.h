// The page's requests that wait for an answer. The table lives on the main thread with every
// engine reference it holds; other threads know a request only by its id.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "shell/gtk/engine_ref.h"

namespace tarvix::shell::gtk {

// Answers `reply` now with `text`, a JavaScript string made in `context`.
void return_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text);

class PendingReplies {
 public:
  using Id = std::uint64_t;

  // Holds `reply` and the context its answer is made in, until answer(id).
  Id hold(WebKitScriptMessageReply* reply, JSCContext* context);
  // Answers request `id` with `text` and lets it go; an id no longer held is ignored.
  void answer(Id id, const std::string& text);
  std::size_t size() const { return held_.size(); }

 private:
  struct Held {
    ReplyPtr reply;
    EnginePtr<JSCContext> context;
  };
  Id next_id_ = 1;
  std::unordered_map<Id, Held> held_;
};

}  // namespace tarvix::shell::gtk
