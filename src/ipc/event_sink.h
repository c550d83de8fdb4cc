// Where the backend's named events go: every web view of the window, or a recorder in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix {

// Travels with an event to its receivers; each keeps a copy until it has taken the event,
// so the sender learns of delivery when the last copy is released (see make_receipt).
using Receipt = std::shared_ptr<void>;

// A receipt that runs `delivered` once, when its last copy is released.
template <class F>
Receipt make_receipt(F delivered) {
  return Receipt(nullptr, [delivered = std::move(delivered)](void*) { delivered(); });
}

// The JSON object `fields_json` with the key "data" added last, holding the bytes as the
// array of their decimal values.
std::string with_byte_array(std::string_view fields_json, std::span<const std::uint8_t> data);

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Broadcasts the event with its payload, already written as JSON text. Every receiver
  // holds `receipt` until it has taken the event.
  virtual void emit(std::string_view event, std::string payload_json, Receipt receipt = {}) = 0;
  // Broadcasts an event that carries bytes: its payload is the JSON object `fields_json`
  // with `data` under "data". A receiver that reads JSON gets with_byte_array's form (what
  // this default hands to emit); one that carries bytes compactly gets them as they are.
  virtual void emit_bytes(std::string_view event, std::string fields_json,
                          std::vector<std::uint8_t> data, Receipt receipt = {});
};

}  // namespace tarvix
