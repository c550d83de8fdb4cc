/*
 * Builds a session's events for the page and hands them to the sink under a name made from the
 * event kind and the session id. Status and waiting events go out as complete JSON text. Shell
 * output goes out as raw bytes beside a small JSON object that holds the other fields, so no
 * number list is built here.
 */
#include "ssh/status_output_events.h"

#include "ipc/bridge_events.h"
#include "json/write.h"
#include "records/session_events.h"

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
  // Reached only by a value outside the enum. The switch has no default, which lets a compiler
  // warn when a new status is not handled.
  return "disconnected";
}

std::string status_event_json(std::string_view session_id, SessionStatus status,
                              const std::optional<std::string>& error) {
  std::string out;
  json::Writer w(out);
  write_json(w, records::SessionStatusEvent{std::string(session_id), status_text(status), error});
  return out;
}

std::string output_event_fields(std::string_view session_id) {
  std::string out;
  json::Writer w(out);
  records::write_json_without_data(w, {std::string(session_id), {}});
  return out;
}

void emit_status(EventSink& events, std::string_view session_id, SessionStatus status,
                 const std::optional<std::string>& error) {
  events.emit(session_event_name(kSessionStatusEvent, session_id),
              status_event_json(session_id, status, error));
}

void emit_waiting(EventSink& events, std::string_view session_id, std::string waiting_for) {
  std::string out;
  json::Writer w(out);
  write_json(w, records::SessionWaitingEvent{std::string(session_id), std::move(waiting_for)});
  events.emit(session_event_name(kSessionWaitingEvent, session_id), out);
}

void emit_output(EventSink& events, std::string_view session_id, std::vector<std::uint8_t> data,
                 Receipt receipt) {
  // Bytes and receipt are moved on together, so this function keeps neither and makes no copy of
  // the output.
  events.emit_bytes(session_event_name(kSessionOutputEvent, session_id),
                    output_event_fields(session_id), std::move(data), std::move(receipt));
}

}  // namespace tarvix::ssh
