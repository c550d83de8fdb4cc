// The one-time copy of the guest's data into a signed-in user's database.
#pragma once

#include <filesystem>

#include "db/pool.h"

namespace tarvix::library {

inline constexpr const char* kGuestFileName = "tarvix_local.db";
inline constexpr const char* kMigratedGuestFileName = "tarvix_local.migrated.db";

// Copies the guest's live groups, keys and hosts into `user_pool` (records whose id is
// already there are skipped) and then renames the guest file to "tarvix_local.migrated.db".
// Never fails: a problem leaves the guest file under its name, to be tried again at the
// next sign-in, and ends in one warning line on standard error.
void migrate_guest_data(const std::filesystem::path& data_dir, db::Pool& user_pool);

}  // namespace tarvix::library
