// The one state that the commands share. Each part has its own first-come,
// first-served lock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "runtime/fifo_mutex.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"
#include "ssh/session_handle.h"

namespace tarvix {

namespace db {
class Pool;
}

using PoolHandle = std::shared_ptr<db::Pool>;

inline constexpr const char* kDatabaseNotInitialized = "Database not initialized. Please log in.";

struct AppState {
  FifoMutex<std::optional<PoolHandle>> db_pool;
  FifoMutex<std::unordered_map<std::string, ssh::SessionHandle>> sessions;
  FifoMutex<std::unordered_map<std::string, OneshotSender<bool>>> pending_host_keys;
  FifoMutex<std::optional<std::chrono::steady_clock::time_point>> last_biometric_auth;
  FifoMutex<std::string> current_user_id{std::string("local")};
};

// A copy of the current user's pool handle, or "Database not initialized. Please log in.".
Result<PoolHandle> get_db_pool(AppState& state);

// A copy of the current user's id ("local" for the guest).
std::string current_user_id(AppState& state);

}  // namespace tarvix
