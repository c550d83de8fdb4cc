// The per-user application-data folder.
#pragma once

#include <filesystem>

#include "runtime/result.h"

namespace tarvix::platform {

inline constexpr const char* kAppIdentifier = "com.tarvix.ssh";

// $XDG_DATA_HOME/com.tarvix.ssh, or ~/.local/share/com.tarvix.ssh when XDG_DATA_HOME is
// unset or not absolute. The folder is not created here.
std::filesystem::path default_data_dir();

// Makes the data folder (and its missing parents) readable by its owner only, and takes
// group and other access away from what it already holds, folders and files alike; links
// are not followed. The system's error text when the folder cannot be made.
Status make_data_dir_private(const std::filesystem::path& dir);

}  // namespace tarvix::platform
