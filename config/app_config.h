// The application's identity and its main window, fixed in the program.
#pragma once

#include <optional>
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

// The main window's settings; switches the window shell has but leaves off are not listed.
struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  // On: files dragged onto the window are taken by the shell and never reach the page.
  bool drag_drop_enabled;
  std::string_view url = "index.html";
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool scripts_enabled = true;
  std::optional<int> max_width = std::nullopt;
  std::optional<int> max_height = std::nullopt;
};

inline constexpr WindowConfig kMainWindow{"main", "Tarvix", 1200, 800, 900, 600, true};

// The origin the page is served from.
inline constexpr std::string_view kAppScheme = "tarvix";
inline constexpr std::string_view kAppOrigin = "tarvix://localhost";

// During development the window loads the page from this server instead of the assets.
inline constexpr std::string_view kDevServerUrl = "http://localhost:1420";

}  // namespace tarvix::config
