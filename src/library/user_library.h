// Opening the current user's library: their database file, with the guest's data taken in
// at a user's first sign-in.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "db/pool.h"
#include "db/user_database.h"

namespace tarvix::library {

// The user id of the guest, who works without signing in.
inline constexpr const char* kGuestUserId = db::kGuestUserId;

// Opens the user's database (creating folder and file, bringing the schema up to date);
// for a signed-in user, first copies in the guest's data (see migrate_guest_data). The
// cause's text on failure.
Result<std::shared_ptr<db::Pool>> open_user_library(const std::filesystem::path& data_dir,
                                                    std::string_view user_id);

}  // namespace tarvix::library
