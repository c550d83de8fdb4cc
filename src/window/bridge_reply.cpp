/*
 * Builds the JSON envelope for a command's result; success text goes in as ready JSON, while an
 * error is quoted here.
 */
#include "window/bridge_reply.h"

#include <string_view>

#include "json/write.h"
#include "runtime/secret_text.h"

namespace tarvix::shell::gtk {

std::string reply_text(CommandResult result, std::optional<std::uint64_t> more) {
  constexpr std::string_view kOk = R"({"ok":true,"value":)";
  constexpr std::string_view kError = R"({"ok":false,"error":)";
  constexpr std::string_view kMore = R"(,"more":)";
  std::string value = result ? std::move(result->text) : json::quote(result.error());
  const std::string_view head = result ? kOk : kError;
  const std::string more_id = result && more ? std::to_string(*more) : std::string();
  std::string out;
  // Counts each piece plus the closing brace, so no append reallocates: value [1] with id 7 needs
  // 19 + 3 + 8 + 1 + 1 = 32 characters.
  out.reserve(head.size() + value.size() + kMore.size() + more_id.size() + 1);
  out.append(head).append(value);
  if (!more_id.empty()) out.append(kMore).append(more_id);
  out.push_back('}');
  wipe(value);
  return out;
}

}  // namespace tarvix::shell::gtk
