// What the commands are given besides AppState: the event sink, the credential store,
// the worker pool and the settings. Handed in at construction, never looked up.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/event_sink.h"
#include "platform/credential_store.h"
#include "runtime/worker_pool.h"
#include "ssh/timings.h"

namespace tarvix {

// The authentication plugin's link to its service.
struct AuthSettings {
  // Replaces the frontend API address the publishable key names (tests only).
  std::optional<std::string> proxy_url;
  std::chrono::milliseconds request_timeout{30000};
};

struct Settings {
  std::filesystem::path data_dir;
  ssh::Timings ssh;
  AuthSettings auth;
  // A PEM certificate that the native HTTP client trusts beside the system's. Only a test
  // build of the program sets it; the shipped program trusts the system's alone.
  std::string extra_trusted_certificate;
};

struct Services {
  EventSink& events;
  platform::CredentialStore& secrets;
  WorkerPool& workers;
  Settings settings;
};

}  // namespace tarvix
