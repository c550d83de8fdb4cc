/*
 * Opens a user's database and, for anyone but the guest, runs the guest migration on it before
 * handing out the pool.
 */
#include "library/user_library.h"

#include "library/guest_migration.h"

namespace tarvix::library {

Result<std::shared_ptr<db::Pool>> open_user_library(const std::filesystem::path& data_dir,
                                                    std::string_view user_id) {
  TRY_ASSIGN(auto pool, db::open_user_database(data_dir, user_id));
  if (user_id != kGuestUserId) migrate_guest_data(data_dir, *pool);
  return pool;
}

}  // namespace tarvix::library
