/*
 * Gives commands and the session engine brief access to the shared state. A call holds a single
 * lock while it copies, stores or takes out a value, and releases it on return.
 */
#include "commands/state.h"

#include <utility>

namespace tarvix {

Result<PoolHandle> get_db_pool(AppState& state) {
  auto slot = state.db_pool.lock();
  if (!*slot) return fail(kDatabaseNotInitialized);
  // The copied handle keeps the pool object alive after the slot is emptied, but not open: a user
  // change closes it.
  return **slot;
}

std::string current_user_id(AppState& state) {
  return *state.current_user_id.lock();
}

void AppState::add_session(const std::string& id, ssh::SessionHandle handle) {
  // A handle already stored under this id is replaced.
  sessions.lock()->insert_or_assign(id, std::move(handle));
}

Result<std::shared_ptr<db::Pool>> AppState::known_hosts_database() {
  return get_db_pool(*this);
}

void AppState::hold_question(const std::string& request_id, OneshotSender<bool> answer) {
  pending_host_keys.lock()->insert_or_assign(request_id, std::move(answer));
}

// Taking removes the entry, so a question can be answered once; a second call gets nothing.
std::optional<OneshotSender<bool>> AppState::take_question(const std::string& request_id) {
  auto pending = pending_host_keys.lock();
  auto it = pending->find(request_id);
  if (it == pending->end()) return std::nullopt;
  OneshotSender<bool> answer = std::move(it->second);
  pending->erase(it);
  return answer;
}

bool AppState::take_recent_check(std::chrono::milliseconds max_age) {
  // The time is cleared as it is read, so one check serves one use, even if it proves too old.
  auto checked_at = std::exchange(*last_biometric_auth.lock(), std::nullopt);
  if (!checked_at) return false;
  const auto now = std::chrono::steady_clock::now();
  // The limit is inclusive: with a max_age of 10 s, a check exactly 10 s old passes.
  return now <= *checked_at || now - *checked_at <= max_age;
}

}  // namespace tarvix
