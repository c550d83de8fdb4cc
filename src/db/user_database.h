// Opening a user's own database file in the data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "db/pool.h"

namespace tarvix::db {

inline constexpr const char* kGuestUserId = "local";

// "tarvix_{id}.db", every character of the id that is not a Unicode letter or digit
// replaced by one "_" (each invalid UTF-8 byte counts as one such character).
std::string database_file_name(std::string_view user_id);

// The options of every connection to a user's database file.
ConnectOptions user_connect_options(const std::filesystem::path& file);

// Creates the data folder if needed, opens the pool of the user's file (creating the file,
// readable by its owner only) and brings it to the current schema; the cause's text on
// failure.
Result<std::shared_ptr<Pool>> open_user_database(const std::filesystem::path& data_dir,
                                                 std::string_view user_id);

// Creates `dir` with its missing parents, each readable by its owner only; the system's
// error text on failure.
Status create_data_dir(const std::filesystem::path& dir);

}  // namespace tarvix::db
