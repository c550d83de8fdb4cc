/*
 * Keeps script message replies by id and sends each its text once.
 */
#include "window/pending_replies.h"

namespace tarvix::shell::gtk {

void return_text(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

PendingReplies::Id PendingReplies::hold(WebKitScriptMessageReply* reply) {
  const Id id = next_id_++;
  held_.emplace(id, reply_ref(reply));
  return id;
}

void PendingReplies::answer(Id id, const std::string& text) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  // Sent before the erase, which drops the table's reference to the reply.
  return_text(it->second.get(), text);
  held_.erase(it);
}

}  // namespace tarvix::shell::gtk
