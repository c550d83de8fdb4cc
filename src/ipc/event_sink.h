// Where the backend's named events go: every web view of the window, or a recorder in tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvix {

// Travels with an event to its receivers; each keeps a copy until it has taken the event,
// so the sender learns of delivery when the last copy is released (see make_receipt).
using Receipt = std::shared_ptr<void>;

// A receipt that runs `delivered` once, when its last copy is released.
template <class F>
Receipt make_receipt(F delivered) {
  return Receipt(nullptr, [delivered = std::move(delivered)](void*) { delivered(); });
}

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Broadcasts the event with its payload, already written as JSON text. Every receiver
  // holds `receipt` until it has taken the event.
  virtual void emit(std::string_view event, std::string payload_json, Receipt receipt = {}) = 0;
};

}  // namespace tarvix
