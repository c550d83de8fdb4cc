// Named events: delivered to every attached web view and to native listeners.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/event_sink.h"
#include "shell/app_handle.h"

namespace tarvix::shell {

// One event as a web view takes it. The bytes of an event that carries them travel apart
// from its JSON, as base64: they belong under "data" in the payload.
struct ViewEvent {
  std::string name;
  std::string payload_json;
  std::optional<std::string> data_base64;
  // Kept by the view until it has taken the event.
  Receipt receipt;
};

class EventBus : public EventSink {
 public:
  // A web view's delivery function (called from any thread).
  using ViewDelivery = std::function<void(ViewEvent event)>;

  void emit(std::string_view event, std::string payload_json, Receipt receipt = {}) override;
  void emit_bytes(std::string_view event, std::string fields_json, std::vector<std::uint8_t> data,
                  Receipt receipt = {}) override;
  // An event the page emitted: it reaches native listeners and every web view.
  void emit_from_page(const std::string& event, const std::string& payload_json);

  ListenerId listen(const std::string& event, EventHandler handler);
  void unlisten(ListenerId id);
  // Adds a web view's delivery function (called from any thread).
  void attach_view(ViewDelivery delivery);

 private:
  struct Receivers {
    std::vector<EventHandler> handlers;
    std::vector<ViewDelivery> views;
  };
  Receivers receivers_of(std::string_view event);
  // Hands the event to every view, the last one taking it as it is.
  static void hand_to_views(const std::vector<ViewDelivery>& views, ViewEvent event);

  struct Listener {
    std::string event;
    EventHandler handler;
  };
  std::mutex m_;
  ListenerId next_id_ = 1;
  std::map<ListenerId, Listener> listeners_;
  std::vector<ViewDelivery> views_;
};

}  // namespace tarvix::shell
