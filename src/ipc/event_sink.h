// Where the backend's named events go: every web view of the window, or a recorder in tests.
#pragma once

#include <string>
#include <string_view>

namespace tarvix {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Broadcasts the event with its payload, already written as JSON text.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace tarvix
