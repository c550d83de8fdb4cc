// Every event that crosses between the backend and the page, by name, with the record its
// payload is. Emitters name their events through this table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvix {

struct EventType {
  // The event's name; "{}" stands for the id of the session it concerns.
  std::string_view name;
  // The payload's record, as the page's types name it.
  std::string_view payload;
};

inline constexpr EventType kSessionStatusEvent{"ssh-status:{}", "SessionStatusEvent"};
inline constexpr EventType kSessionOutputEvent{"ssh-output:{}", "SessionOutputEvent"};
inline constexpr EventType kHostKeyVerifyEvent{"ssh-host-key-verify", "HostKeyVerifyEvent"};
// A question that nobody waits for any more: its session was closed or its time ran out.
inline constexpr EventType kHostKeyWithdrawnEvent{"ssh-host-key-withdrawn",
                                                  "HostKeyWithdrawnEvent"};
// What a session that is setting up waits for from the server.
inline constexpr EventType kSessionWaitingEvent{"ssh-waiting:{}", "SessionWaitingEvent"};
// Sent both ways.
inline constexpr EventType kClerkAuthEvent{"plugin-clerk-auth-cb", "ClerkAuthEvent"};

// The events above, in this order.
std::span<const EventType> event_types();

// The name of the event of one session: the type's name with `session_id` for "{}".
std::string session_event_name(const EventType& type, std::string_view session_id);

}  // namespace tarvix
