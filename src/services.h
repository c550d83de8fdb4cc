// What the commands are given besides AppState: the event sink, the credential store,
// the worker pool and the settings. Handed in at construction, never looked up.
#pragma once

#include <filesystem>

#include "event_sink.h"
#include "platform/credential_store.h"
#include "runtime/worker_pool.h"
#include "ssh/timings.h"

namespace tarvix {

struct Settings {
  std::filesystem::path data_dir;
  ssh::Timings ssh;
};

struct Services {
  EventSink& events;
  platform::CredentialStore& secrets;
  WorkerPool& workers;
  Settings settings;
};

}  // namespace tarvix
