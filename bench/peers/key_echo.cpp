// Key press to drawn echo, measured from outside the window: an X key event through XTest,
// then the first change of the screen's pixels in the cell right of the cursor, read with
// repeated XGetImage. Every window is measured the same way, whatever draws it.
//
// Usage: key_echo <keys> <x> <y> [top bottom [left right]]
//   Clicks at screen point x,y (the window to type into), types <keys> letters and prints one
//   line per key: "key <ms>", or "key lost" when nothing changed within two seconds. `top`,
//   `bottom`, `left` and `right` bound the screen area searched for the cursor's line
//   (default: the whole screen), so that other drawing is not taken for an echo. Two keys
//   before those find the cursor's line and the cell width and are not counted.
// Needs a display (DISPLAY) with the XTEST extension; no root.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroy {
  void operator()(XImage* i) const { XDestroyImage(i); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroy>;

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The pixels of a screen rectangle, one 32-bit value each.
std::vector<unsigned long> grab(Display* d, const Box& b) {
  ImagePtr image(XGetImage(d, DefaultRootWindow(d), b.left, b.top, b.right - b.left + 1,
                           b.bottom - b.top + 1, AllPlanes, ZPixmap));
  std::vector<unsigned long> pixels;
  if (!image) return pixels;
  pixels.reserve(static_cast<std::size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) pixels.push_back(XGetPixel(image.get(), x, y));
  return pixels;
}

// The smallest box around the pixels that differ, in screen coordinates.
std::optional<Box> changed(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b,
                           const Box& area) {
  const int width = area.right - area.left + 1;
  std::optional<Box> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int x = area.left + static_cast<int>(i % width);
    const int y = area.top + static_cast<int>(i / width);
    if (!out) out = Box{x, y, x, y};
    out->left = std::min(out->left, x);
    out->right = std::max(out->right, x);
    out->top = std::min(out->top, y);
    out->bottom = std::max(out->bottom, y);
  }
  return out;
}

void press(Display* d, KeyCode code) {
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until `area` has stayed the same for `quiet_ms` (at most ten seconds), so that a
// window still drawing itself, or redrawing for the focus it was given, is not taken for an echo.
std::vector<unsigned long> settled(Display* d, const Box& area, int quiet_ms = 400) {
  auto last = grab(d, area);
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  auto still_since = Clock::now();
  while (Clock::now() < give_up) {
    pause_ms(50);
    auto now = grab(d, area);
    if (now != last) {
      last = std::move(now);
      still_since = Clock::now();
    } else if (Clock::now() - still_since >= std::chrono::milliseconds(quiet_ms)) {
      break;
    }
  }
  return last;
}

// Presses a key and answers the box of what changed in `area` once the drawing has settled.
std::optional<Box> press_and_settle(Display* d, KeyCode code, const Box& area) {
  const auto before = settled(d, area);
  press(d, code);
  pause_ms(100);
  return changed(before, settled(d, area), area);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: key_echo <keys> <x> <y> [top bottom]\n");
    return 2;
  }
  const int keys = std::atoi(argv[1]);
  std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Display* d = display.get();
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "no XTEST extension\n");
    return 1;
  }
  const int screen_w = DisplayWidth(d, DefaultScreen(d));
  const int screen_h = DisplayHeight(d, DefaultScreen(d));
  const auto arg = [&](int i, int otherwise) { return argc > i ? std::atoi(argv[i]) : otherwise; };
  const Box search{arg(6, 0), arg(4, 0), arg(7, screen_w - 1), arg(5, screen_h - 1)};

  // Under no window manager the focus follows the pointer; the click focuses the input.
  XTestFakeMotionEvent(d, DefaultScreen(d), std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  pause_ms(500);

  const KeySym letters[] = {XK_m, XK_w, XK_x, XK_k, XK_h, XK_n, XK_b, XK_d};
  auto code_of = [&](int i) { return XKeysymToKeycode(d, letters[i % 8]); };

  // Two keys find the cursor: each moves the right edge of the change by one cell.
  const auto first = press_and_settle(d, code_of(0), search);
  if (!first) {
    std::fprintf(stderr, "the first key changed nothing on the screen\n");
    return 1;
  }
  const Box line{search.left, first->top, search.right, first->bottom};
  const auto second = press_and_settle(d, code_of(1), line);
  if (!second || second->right <= first->right) {
    std::fprintf(stderr, "the second key did not move the cursor (first change %d,%d-%d,%d)\n",
                 first->left, first->top, first->right, first->bottom);
    return 1;
  }
  const int cell = second->right - first->right;
  int edge = second->right;
  std::printf("cell %d px, line %d-%d\n", cell, line.top, line.bottom);

  for (int i = 0; i < keys; ++i) {
    // The next cell: blank until the echo puts the cursor (or the glyph) there.
    const Box watched{edge + 2, line.top, std::min(line.right, edge + cell - 1), line.bottom};
    const Box around{std::max(line.left, edge - 2 * cell), line.top,
                     std::min(line.right, edge + 2 * cell), line.bottom};
    const auto row_before = grab(d, around);
    const auto before = grab(d, watched);
    const KeyCode code = code_of(i + 2);
    const auto t0 = Clock::now();
    press(d, code);
    bool seen = false;
    while (Clock::now() - t0 < std::chrono::seconds(2)) {
      if (changed(before, grab(d, watched), watched)) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (seen)
      std::printf("key %.2f\n", ms);
    else
      std::printf("key lost\n");
    std::fflush(stdout);
    pause_ms(150);
    const auto moved = changed(row_before, grab(d, around), around);
    if (!moved || moved->right <= edge) {
      std::fprintf(stderr, "the cursor did not move\n");
      return 1;
    }
    edge = moved->right;
    pause_ms(100 + (i * 37) % 100);  // keys come at uneven times, as a person types
  }
  return 0;
}
