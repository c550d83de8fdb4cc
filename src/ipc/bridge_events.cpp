/*
 * Lists the event types and builds the names of events that belong to one session.
 */
#include "ipc/bridge_events.h"

#include <array>

namespace tarvix {

namespace {

constexpr std::array kEventTypes{kSessionStatusEvent,    kSessionOutputEvent,  kHostKeyVerifyEvent,
                                 kHostKeyWithdrawnEvent, kSessionWaitingEvent, kClerkAuthEvent};

}  // namespace

std::span<const EventType> event_types() {
  return kEventTypes;
}

// The type's name must contain "{}". In "ssh-status:{}" it is found at 11, so the id "s1" gives
// "ssh-status:s1".
std::string session_event_name(const EventType& type, std::string_view session_id) {
  const std::size_t at = type.name.find("{}");
  std::string name(type.name.substr(0, at));
  name += session_id;
  name += type.name.substr(at + 2);
  return name;
}

}  // namespace tarvix
