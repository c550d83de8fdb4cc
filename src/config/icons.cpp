#include "config/icons.h"

namespace tarvix::config {

namespace {
// Pixels of icons/32x32.png (convert icons/32x32.png rgba:- | xxd -i).
constexpr unsigned char kWindowIcon[] = {
#include "config/icons/window_icon_rgba.inc"
};
static_assert(sizeof(kWindowIcon) == kWindowIconWidth * kWindowIconHeight * 4);
}  // namespace

std::span<const unsigned char> window_icon_rgba() {
  return kWindowIcon;
}

}  // namespace tarvix::config
