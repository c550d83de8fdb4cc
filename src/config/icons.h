// The program's icons: the window icon as raw pixels and the bundle icon files.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tarvix::config {

inline constexpr int kWindowIconWidth = 32;
inline constexpr int kWindowIconHeight = 32;

// The main window's icon: 32 x 32 RGBA pixels, row by row (4,096 bytes).
std::span<const unsigned char> window_icon_rgba();

// Icon files for installers, relative to config/, in bundling order.
inline constexpr std::array<std::string_view, 5> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

}  // namespace tarvix::config
