/*
 * Builds the JSON reply text for a command result and wipes its own intermediate copy.
 */
#include "shell/gtk/bridge_reply.h"

#include <string_view>

#include "json/write.h"
#include "runtime/secret_text.h"

namespace tarvix::shell::gtk {

std::string reply_text(CommandResult result) {
  constexpr std::string_view kOk = R"({"ok":true,"value":)";
  constexpr std::string_view kError = R"({"ok":false,"error":)";
  std::string value = result ? std::move(result->text) : json::quote(result.error());
  const std::string_view head = result ? kOk : kError;
  std::string out;
  // Counts the closing brace too, so the appends never reallocate and leave a stray copy of the
  // value behind.
  out.reserve(head.size() + value.size() + 1);
  out.append(head).append(value).push_back('}');
  wipe(value);
  return out;
}

}  // namespace tarvix::shell::gtk
