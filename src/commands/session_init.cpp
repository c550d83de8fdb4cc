/*
 * Switches the one stored database pool between users. Opening closes the pool in the slot, opens
 * the new user's library and then records the user id; clearing closes the pool and goes back to
 * the guest id.
 */
#include "commands/session_init.h"

#include <iostream>
#include <string>

#include "library/user_library.h"

namespace tarvix::commands {

namespace {

// Takes the stored pool out of the slot and closes it, waiting for connections in use.
void close_stored_pool(std::optional<PoolHandle>& slot, bool announce) {
  if (!slot) return;
  PoolHandle old = std::move(*slot);
  // A moved-from optional still holds a value, so without this reset get_db_pool would hand out a
  // null handle.
  slot.reset();
  if (announce) std::cout << "Closing existing database pool..." << std::endl;
  old->close();
}

}  // namespace

CommandResult initialize_user_session(CommandContext& ctx) {
  TRY_ASSIGN(auto user_id, ctx.args.get<std::string>("userId"));
  std::cout << "Initializing local database session for user: " << user_id << std::endl;
  {
    // Held through close and open, so get_db_pool waits meanwhile and never returns the pool being
    // closed.
    auto slot = ctx.state.db_pool.lock();
    close_stored_pool(*slot, true);
    const auto& data_dir = ctx.services.settings.data_dir;
    auto opened = library::open_user_library(data_dir, user_id);
    // The slot is already empty here, so after a failed open get_db_pool reports an uninitialized
    // database.
    if (!opened) return fail("Failed to initialize user database: " + opened.error());
    *slot = std::move(opened).value();
  }
  *ctx.state.current_user_id.lock() = user_id;
  return json_null();
}

CommandResult clear_user_session(CommandContext& ctx) {
  std::cout << "Clearing user session and closing database..." << std::endl;
  auto slot = ctx.state.db_pool.lock();
  close_stored_pool(*slot, false);
  *ctx.state.current_user_id.lock() = library::kGuestUserId;
  return json_null();
}

}  // namespace tarvix::commands
