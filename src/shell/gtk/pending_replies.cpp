/*
 * Parks each script-message reply, with the context its answer is made in, under an increasing id,
 * so a later answer finds its request by number alone.
 */
#include "shell/gtk/pending_replies.h"

namespace tarvix::shell::gtk {

void return_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  EnginePtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

PendingReplies::Id PendingReplies::hold(WebKitScriptMessageReply* reply, JSCContext* context) {
  const Id id = next_id_++;
  held_.emplace(id, Held{reply_ref(reply), engine_ref(context)});
  return id;
}

void PendingReplies::answer(Id id, const std::string& text) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  return_text(it->second.reply.get(), it->second.context.get(), text);
  // Erasing lets go of both references, so a second answer to this id finds nothing.
  held_.erase(it);
}

}  // namespace tarvix::shell::gtk
