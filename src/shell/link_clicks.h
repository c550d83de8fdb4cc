// Which link clicks leave the window for the system's default handler.
#pragma once

#include <string>

namespace tarvix::shell {

// A link click the web view is about to follow.
struct LinkClick {
  std::string url;
  bool new_window = false;    // the link asks for a window of its own (target "_blank")
  unsigned mouse_button = 0;  // 1 is the main button, 0 none
  bool ctrl = false;
  bool shift = false;
  bool meta = false;
  bool alt = false;
};

// True for a click with the main button and neither Meta nor Alt, on a link meant for a new
// window or made with Ctrl or Shift held, whose address is http, https, mailto or tel. Such a
// click never moves the window; its address goes to the opener.
bool opens_outside(const LinkClick& click);

// A script for every frame of every page. It cancels, before the web view acts on it, a
// link click or form submission that would open a new window (a target other than the
// frame's own) at an address that is not http, https, mailto or tel: the program opens no
// second window, and the web view ends the page's process when it asks for one at a
// local file. New-window actions at the other addresses reach the policy check, which
// hands them to the opener (opens_outside).
extern const char* const kNewWindowGuardScript;

}  // namespace tarvix::shell
