// The per-user application-data folder.
#pragma once

#include <filesystem>

namespace tarvix::platform {

inline constexpr const char* kAppIdentifier = "com.tarvix.ssh";

// $XDG_DATA_HOME/com.tarvix.ssh, or ~/.local/share/com.tarvix.ssh when XDG_DATA_HOME is
// unset or not absolute. The folder is not created here.
std::filesystem::path default_data_dir();

}  // namespace tarvix::platform
