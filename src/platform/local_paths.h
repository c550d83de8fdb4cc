// The checks on the local end of a file transfer, and its canonical form.
#pragma once

#include <string>
#include <string_view>

#include "runtime/result.h"

namespace tarvix::platform {

enum class LocalPathMode {
  Upload,    // an existing regular file that will be read
  Download,  // a file that will be created or replaced
};

inline constexpr const char* kInvalidLocalPath = "Invalid local file path";
inline constexpr const char* kLocalPathNotAbsolute = "Local file path must be absolute";
inline constexpr const char* kPathTraversal = "Path traversal segments ('..') are not allowed";
inline constexpr const char* kNotRegularFile = "Selected local path is not a regular file";
inline constexpr const char* kNoParentDirectory =
    "Download path must have a valid parent directory";
inline constexpr const char* kInvalidDownloadDirectory = "Invalid download directory: ";
inline constexpr const char* kLocalPathNotUtf8 = "Local path contains invalid UTF-8";

// The path a transfer will use, or the first check's error text. Blanks around the text
// are removed; the text must be absolute and free of ".." segments. Upload: the canonical
// path of an existing regular file (links followed). Download: the canonical parent
// folder joined with the last name as written.
Result<std::string> validate_local_path(std::string_view path, LocalPathMode mode);

}  // namespace tarvix::platform
