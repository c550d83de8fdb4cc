// The page's requests that wait for an answer. The table lives on the main thread; other
// threads know a request only by its id. It holds each request's reply alone, never an
// engine context or value: an answer is a plain text, which needs neither.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "window/engine_ref.h"

namespace tarvix::shell::gtk {

// Answers `reply` now with `text`: the reply's text, which the bridge script reads as the
// answer (the script message reply carries a plain text only as its error message).
void return_text(WebKitScriptMessageReply* reply, const std::string& text);

class PendingReplies {
 public:
  using Id = std::uint64_t;

  // Holds `reply` until answer(id).
  Id hold(WebKitScriptMessageReply* reply);
  // Answers request `id` with `text` and lets it go; an id no longer held is ignored.
  void answer(Id id, const std::string& text);
  std::size_t size() const { return held_.size(); }

 private:
  Id next_id_ = 1;
  std::unordered_map<Id, ReplyPtr> held_;
};

}  // namespace tarvix::shell::gtk
