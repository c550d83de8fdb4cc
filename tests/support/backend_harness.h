// Drives the program's commands in-process, without a window: the real application
// layer, dispatcher and AppState, events recorded, a chosen credential store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.h"
#include "shell/application.h"
#include "support/memory_credential_store.h"

namespace tarvix::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;  // JSON text
};

// The bytes a view's event carries (none for an event without them).
std::vector<std::uint8_t> event_bytes(const shell::ViewEvent& event);
// The event's payload as JSON, its bytes (if any) under "data" as the array of their values:
// what a listener on the page reads.
std::string event_payload(const shell::ViewEvent& event);

class EventLog {
 public:
  void add(RecordedEvent e);
  std::vector<RecordedEvent> all() const;
  // Waits until an event matches; the first match, or nullopt after the timeout.
  std::optional<RecordedEvent> wait_for(const std::function<bool(const RecordedEvent&)>& match,
                                        std::chrono::milliseconds timeout);
  std::optional<RecordedEvent> wait_for_name(const std::string& name,
                                             std::chrono::milliseconds timeout);

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

// A fresh temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  // Made inside `parent` instead of the system's temporary folder.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct HarnessOptions {
  // The credential store; an in-memory one when null.
  platform::CredentialStore* secrets = nullptr;
  // The data folder; a temporary one when empty.
  std::filesystem::path data_dir;
  ssh::Timings ssh_timings;
  AuthSettings auth;
  // Also handed every event as the window's views get it (benchmarks count with it); a
  // copy of its receipt kept holds the event as not yet taken.
  shell::EventBus::ViewDelivery view;
  // Keep every event in events(); off where the volume would be too large.
  bool record_events = true;
  // How the worker pool starts its threads; the system's way when empty.
  WorkerPool::ThreadStarter start_thread;
};

class BackendHarness {
 public:
  explicit BackendHarness(HarnessOptions options = {});
  ~BackendHarness();

  // Calls a command (or "plugin:…|…") with JSON arguments and waits for its whole answer
  // (an answer in parts joined into one).
  CommandResult invoke(const std::string& command, nlohmann::json args = nlohmann::json::object());
  // The same, the answer as the command gave it: an answer in parts with its first part only
  // and the rest still to take (`more`).
  CommandResult invoke_in_parts(const std::string& command,
                                nlohmann::json args = nlohmann::json::object());
  // The same with a raw byte body instead of JSON arguments.
  CommandResult invoke_bytes(const std::string& command);
  // invoke() that must succeed; its answer parsed.
  nlohmann::json call_ok(const std::string& command,
                         nlohmann::json args = nlohmann::json::object());

  AppState& state() { return backend_->state(); }
  EventLog& events() { return events_; }
  MemoryCredentialStore& memory_secrets() { return memory_secrets_; }
  shell::Application& app() { return *app_; }
  WorkerPool& workers() { return *workers_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  CommandResult invoke_call(const std::string& command, std::optional<nlohmann::json> args);

  std::optional<TempDir> temp_dir_;
  std::filesystem::path data_dir_;
  MemoryCredentialStore memory_secrets_;
  EventLog events_;
  shell::EventBus bus_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<shell::Application> app_;
};

}  // namespace tarvix::testing
