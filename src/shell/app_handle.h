// What plugins, hooks and commands may ask of the running application, with or
// without a window: events, managed state, the worker pool, the main view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "ipc/event_sink.h"
#include "runtime/worker_pool.h"

namespace tarvix::shell {

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const std::string& payload_json)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Broadcasts to every web view and to native listeners.
  virtual EventSink& events() = 0;
  // Native listener for an event, whether it comes from the page or the native side.
  virtual ListenerId listen(const std::string& event, EventHandler handler) = 0;
  virtual void unlisten(ListenerId id) = 0;
  // Sends the main web view to `url` (no-op without a window).
  virtual void navigate_main(const std::string& url) = 0;
  virtual WorkerPool& workers() = 0;
  virtual const std::filesystem::path& data_dir() const = 0;

  // Registers managed state under its type; a second registration keeps the first.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lk(managed_mutex_);
    managed_.try_emplace(std::type_index(typeid(T)), std::move(value));
  }

  // The managed state of type T, or null when none was registered.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lk(managed_mutex_);
    auto it = managed_.find(std::type_index(typeid(T)));
    return it == managed_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex managed_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;
};

}  // namespace tarvix::shell
