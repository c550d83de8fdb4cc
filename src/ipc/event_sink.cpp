/*
 * Splices bytes into an already written JSON object as text, so a sink that implements only emit
 * can still broadcast them.
 */
#include "ipc/event_sink.h"

#include "json/write.h"

namespace tarvix {

std::string with_byte_array(std::string_view fields_json, std::span<const std::uint8_t> data) {
  // The object without its closing brace, then "data" as its last key.
  std::string_view head = fields_json.substr(0, fields_json.rfind('}'));
  std::string out;
  out.reserve(head.size() + data.size() * 4 + 12);
  out.append(head);
  // Fields of `{}` leave just "{", so no comma is written: {"data":[1,2]}. Fields of `{"id":1}`
  // give {"id":1,"data":[1,2]}.
  out.append(head.find_first_not_of(" {") == std::string_view::npos ? "\"data\":" : ",\"data\":");
  json::append_byte_array(out, data);
  out += '}';
  return out;
}

void EventSink::emit_bytes(std::string_view event, std::string fields_json,
                           std::vector<std::uint8_t> data, Receipt receipt) {
  emit(event, with_byte_array(fields_json, data), std::move(receipt));
}

}  // namespace tarvix
