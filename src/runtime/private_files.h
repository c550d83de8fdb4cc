// Folders and files that only their owner may read: the data folder and what is in it.
#pragma once

#include <filesystem>

#include "runtime/result.h"

namespace tarvix {

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates `dir` with every missing parent, each folder it makes with kPrivateFolderMode
// whatever the umask; folders already there are left as they are. The system's error text
// on failure.
Status create_private_dirs(const std::filesystem::path& dir);

// Creates `file` empty with kPrivateFileMode when it does not exist; anything else (it
// exists, or cannot be made) is left to whoever opens it next.
void create_private_file(const std::filesystem::path& file);

}  // namespace tarvix
