// The application's identity and its main window, fixed in the program.
#pragma once

#include <string_view>

namespace tarvix::config {

inline constexpr std::string_view kProductName = "Tarvix";
inline constexpr std::string_view kIdentifier = "com.tarvix.ssh";
inline constexpr std::string_view kVersion = "0.1.0";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool drag_drop_enabled;
};

inline constexpr WindowConfig kMainWindow{"main", "Tarvix", 1200, 800, 900, 600, false};

// The origin the page is served from.
inline constexpr std::string_view kAppScheme = "tarvix";
inline constexpr std::string_view kAppOrigin = "tarvix://localhost";

}  // namespace tarvix::config
