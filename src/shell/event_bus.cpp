#include "shell/event_bus.h"

namespace tarvix::shell {

void EventBus::emit(std::string_view event, std::string payload_json, Receipt receipt) {
  deliver(std::string(event), payload_json, receipt);
}

void EventBus::emit_from_page(const std::string& event, const std::string& payload_json) {
  deliver(event, payload_json, {});
}

void EventBus::deliver(const std::string& event, const std::string& payload_json,
                       const Receipt& receipt) {
  std::vector<EventHandler> handlers;
  std::vector<ViewDelivery> views;
  {
    std::lock_guard lk(m_);
    for (auto& [id, l] : listeners_) {
      if (l.event == event) handlers.push_back(l.handler);
    }
    views = views_;
  }
  for (auto& v : views) v(event, payload_json, receipt);
  for (auto& h : handlers) h(payload_json);
}

ListenerId EventBus::listen(const std::string& event, EventHandler handler) {
  std::lock_guard lk(m_);
  ListenerId id = next_id_++;
  listeners_.emplace(id, Listener{event, std::move(handler)});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lk(m_);
  listeners_.erase(id);
}

void EventBus::attach_view(ViewDelivery delivery) {
  std::lock_guard lk(m_);
  views_.push_back(std::move(delivery));
}

}  // namespace tarvix::shell
