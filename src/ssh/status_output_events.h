// The events through which a session reports to the page: its status changes and the
// output of its remote shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/event_sink.h"

namespace tarvix::ssh {

enum class SessionStatus { Connecting, Connected, Disconnected };

// "connecting", "connected" or "disconnected".
const char* status_text(SessionStatus status);

// {"session_id":…,"status":…,"error":…}, keys in this order, an empty error as null.
std::string status_event_json(std::string_view session_id, SessionStatus status,
                              const std::optional<std::string>& error);
// {"session_id":…}: the output event's payload without its bytes.
std::string output_event_fields(std::string_view session_id);

// Emits "ssh-status:<id>"; delivery failures are ignored.
void emit_status(EventSink& events, std::string_view session_id, SessionStatus status,
                 const std::optional<std::string>& error = std::nullopt);
// Emits "ssh-waiting:<id>" with {"session_id":…,"waiting_for":…}; delivery failures are ignored.
void emit_waiting(EventSink& events, std::string_view session_id, std::string waiting_for);
// Emits "ssh-output:<id>" with exactly these bytes under "data" (a receiver that reads JSON
// gets {"session_id":…,"data":[…]}, the bytes as decimal numbers); the receivers hold `receipt`.
void emit_output(EventSink& events, std::string_view session_id, std::vector<std::uint8_t> data,
                 Receipt receipt = {});

}  // namespace tarvix::ssh
