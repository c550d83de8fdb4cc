#include "ssh/events.h"

#include "json/write.h"

namespace tarvix::ssh {

const char* status_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Connecting:
      return "connecting";
    case SessionStatus::Connected:
      return "connected";
    case SessionStatus::Disconnected:
      return "disconnected";
  }
  return "disconnected";
}

std::string status_event_json(std::string_view session_id, SessionStatus status,
                              const std::optional<std::string>& error) {
  std::string out;
  json::Writer w(out);
  w.begin_object()
      .key("session_id")
      .string(session_id)
      .key("status")
      .string(status_text(status))
      .key("error")
      .optional_string(error)
      .end_object();
  return out;
}

std::string output_event_json(std::string_view session_id, std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve(session_id.size() + 32 + data.size() * 4);
  out += "{\"session_id\":";
  json::append_quoted(out, session_id);
  out += ",\"data\":[";
  char digits[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    unsigned v = data[i];
    int n = 0;
    if (v >= 100) digits[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) digits[n++] = static_cast<char>('0' + v / 10 % 10);
    digits[n++] = static_cast<char>('0' + v % 10);
    out.append(digits, static_cast<std::size_t>(n));
  }
  out += "]}";
  return out;
}

void emit_status(EventSink& events, std::string_view session_id, SessionStatus status,
                 const std::optional<std::string>& error) {
  events.emit("ssh-status:" + std::string(session_id),
              status_event_json(session_id, status, error));
}

void emit_output(EventSink& events, std::string_view session_id,
                 std::span<const std::uint8_t> data) {
  events.emit("ssh-output:" + std::string(session_id), output_event_json(session_id, data));
}

}  // namespace tarvix::ssh
