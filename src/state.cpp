/*
 * Reads shared state under its locks and returns copies, so callers hold no lock afterwards.
 */
#include "state.h"

namespace tarvix {

Result<PoolHandle> get_db_pool(AppState& state) {
  auto slot = state.db_pool.lock();
  if (!*slot) return fail(kDatabaseNotInitialized);
  return **slot;
}

std::string current_user_id(AppState& state) { return *state.current_user_id.lock(); }

}  // namespace tarvix
