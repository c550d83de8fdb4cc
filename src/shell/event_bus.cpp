/*
 * Sends an event to the views and native listeners registered at that moment. Each send copies the
 * receivers under the mutex and calls them after releasing it, so a handler may itself listen,
 * unlisten or emit without deadlock. Views are served first, then native handlers on the caller's
 * thread, in order of registration.
 */
#include "shell/event_bus.h"

#include "runtime/base64.h"

namespace tarvix::shell {

void EventBus::emit(std::string_view event, std::string payload_json, Receipt receipt) {
  Receivers to = receivers_of(event);
  // The views take the payload itself unless native listeners read it too.
  const bool shared = !to.handlers.empty();
  hand_to_views(to.views,
                ViewEvent{std::string(event), shared ? payload_json : std::move(payload_json),
                          std::nullopt, std::move(receipt)});
  for (auto& h : to.handlers) h(payload_json);
}

void EventBus::emit_bytes(std::string_view event, std::string fields_json,
                          std::vector<std::uint8_t> data, Receipt receipt) {
  Receivers to = receivers_of(event);
  // Native listeners read the payload as JSON.
  const std::string full = to.handlers.empty() ? std::string() : with_byte_array(fields_json, data);
  // The listeners' JSON had to be built before this, because fields_json is moved away here.
  // Without a view the base64 work is skipped.
  if (!to.views.empty()) {
    hand_to_views(to.views, ViewEvent{std::string(event), std::move(fields_json),
                                      base64_encode(data), std::move(receipt)});
  }
  for (auto& h : to.handlers) h(full);
}

void EventBus::emit_from_page(const std::string& event, const std::string& payload_json) {
  emit(event, payload_json);
}

EventBus::Receivers EventBus::receivers_of(std::string_view event) {
  Receivers to;
  std::lock_guard lk(m_);
  for (auto& [id, l] : listeners_) {
    if (l.event == event) to.handlers.push_back(l.handler);
  }
  to.views = views_;
  return to;
}

void EventBus::hand_to_views(const std::vector<ViewDelivery>& views, ViewEvent event) {
  // Writing i + 1 < size keeps an empty list out of the loop, where size - 1 would wrap. With
  // three views the first two get copies and the third the original.
  for (std::size_t i = 0; i + 1 < views.size(); ++i) views[i](event);
  if (!views.empty()) views.back()(std::move(event));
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
