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
#include "ssh/host_keys.h"
#include "ssh/session.h"
#include "ssh/session_handle.h"

namespace tarvix {

namespace db {
class Pool;
}

using PoolHandle = std::shared_ptr<db::Pool>;

inline constexpr const char* kDatabaseNotInitialized = "Database not initialized. Please log in.";

using SessionTable = std::unordered_map<std::string, ssh::SessionHandle>;
// A place in the line for `sessions`, taken before its lock is waited for.
using SessionsPlace = FifoMutex<SessionTable>::Place;

// Also what the session engine sees of it: the session table, the host-key store and the
// biometric gate.
struct AppState final : ssh::SessionRegistry, ssh::HostKeyStore, ssh::BiometricGate {
  FifoMutex<std::optional<PoolHandle>> db_pool;
  FifoMutex<SessionTable> sessions;
  FifoMutex<std::unordered_map<std::string, OneshotSender<bool>>> pending_host_keys;
  FifoMutex<std::optional<std::chrono::steady_clock::time_point>> last_biometric_auth;
  FifoMutex<std::string> current_user_id{std::string("local")};

  void add_session(const std::string& id, ssh::SessionHandle handle) override;
  Result<std::shared_ptr<db::Pool>> known_hosts_database() override;
  void hold_question(const std::string& request_id, OneshotSender<bool> answer) override;
  std::optional<OneshotSender<bool>> take_question(const std::string& request_id) override;
  bool take_recent_check(std::chrono::milliseconds max_age) override;
};

// A copy of the current user's pool handle, or "Database not initialized. Please log in.".
Result<PoolHandle> get_db_pool(AppState& state);

// A copy of the current user's id ("local" for the guest).
std::string current_user_id(AppState& state);

}  // namespace tarvix
