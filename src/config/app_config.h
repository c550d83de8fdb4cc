// The application's identity and its main window, fixed in the program.
#pragma once

#include <string_view>

#include "tarvix_version.h"

namespace tarvix::config {

inline constexpr std::string_view kProductName = "Tarvix";
inline constexpr std::string_view kIdentifier = "com.tarvix.ssh";
inline constexpr std::string_view kDescription = "A modern SSH client";

struct SemanticVersion {
  int major;
  int minor;
  int patch;
};

// "major.minor.patch" as numbers.
constexpr SemanticVersion parse_semantic_version(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int at = 0;
  for (char c : text) {
    if (c == '.') {
      ++at;
    } else {
      parts[at] = parts[at] * 10 + (c - '0');
    }
  }
  return {parts[0], parts[1], parts[2]};
}

// kVersion as numbers; the update check compares releases with it.
inline constexpr SemanticVersion kSemanticVersion = parse_semantic_version(kVersion);

// The main window's settings that the window shell reads; the others are the shell's
// defaults.
struct WindowConfig {
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  // On: files dragged onto the window are taken by the shell and never reach the page.
  bool drag_drop_enabled;
};

inline constexpr WindowConfig kMainWindow{kProductName, 1200, 800, 900, 600, true};

// The origin the page is served from.
inline constexpr std::string_view kAppScheme = "tarvix";
inline constexpr std::string_view kAppOrigin = "tarvix://localhost";

}  // namespace tarvix::config
