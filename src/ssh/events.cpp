/*
 * Turns session changes and terminal output into events. Each event's name ends in the session id,
 * as in "ssh-status:a1", and the id is repeated in the JSON. A status travels wholly as JSON,
 * while output bytes are passed beside a small JSON object and are not encoded into it.
 */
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
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn about a new status left out.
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

// For the id a1 this gives {"session_id":"a1"}; append_quoted adds the quotes.
std::string output_event_fields(std::string_view session_id) {
  std::string out = "{\"session_id\":";
  json::append_quoted(out, session_id);
  out += '}';
  return out;
}

void emit_status(EventSink& events, std::string_view session_id, SessionStatus status,
                 const std::optional<std::string>& error) {
  events.emit("ssh-status:" + std::string(session_id),
              status_event_json(session_id, status, error));
}

void emit_output(EventSink& events, std::string_view session_id, std::vector<std::uint8_t> data,
                 Receipt receipt) {
  events.emit_bytes("ssh-output:" + std::string(session_id), output_event_fields(session_id),
                    std::move(data), std::move(receipt));
}

}  // namespace tarvix::ssh
