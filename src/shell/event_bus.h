// Named events: delivered to every attached web view and to native listeners.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/event_sink.h"
#include "shell/app_handle.h"

namespace tarvix::shell {

class EventBus : public EventSink {
 public:
  // A web view's delivery function; it keeps the receipt until the view has taken the event.
  using ViewDelivery = std::function<void(const std::string& event, const std::string& payload,
                                          const Receipt& receipt)>;

  void emit(std::string_view event, std::string payload_json, Receipt receipt = {}) override;
  // An event the page emitted: it reaches native listeners and every web view.
  void emit_from_page(const std::string& event, const std::string& payload_json);

  ListenerId listen(const std::string& event, EventHandler handler);
  void unlisten(ListenerId id);
  // Adds a web view's delivery function (called from any thread).
  void attach_view(ViewDelivery delivery);

 private:
  void deliver(const std::string& event, const std::string& payload_json, const Receipt& receipt);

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
