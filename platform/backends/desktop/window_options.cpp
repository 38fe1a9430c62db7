/*
 * Handles -iconic in the desktop backend: take_iconic_option strips it from the argument vector
 * before the rest is passed on, and minimise_at_start later marks an already shown window as
 * starting minimised and asks for it to be minimised.
 */
#include "platform/backends/desktop/window_options.h"

#include <X11/Xutil.h>

#include <cstring>

namespace kx::desktop {

bool take_iconic_option(int& argc, char** argv) {
  if (argc < 1) return false;
  bool iconic = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "-geometry") == 0;
    // When "-display" or "-geometry" is the last argument, it has no value to carry and is kept as
    // an ordinary argument by the last branch.
    if (has_value && i + 1 < argc) {
      argv[kept++] = argv[i++];
      argv[kept++] = argv[i];
    } else if (std::strcmp(argv[i], "-iconic") == 0) {
      iconic = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  return iconic;
}

void minimise_at_start(Display* display, Window window) {
  XWMHints* hints = XGetWMHints(display, window);
  XWMHints fresh{};
  // With no existing hints, a zeroed set is filled in instead; only hints that Xlib returned are
  // freed.
  XWMHints& h = hints ? *hints : fresh;
  h.flags |= StateHint;
  h.initial_state = IconicState;
  XSetWMHints(display, window, &h);
  if (hints) XFree(hints);
  XIconifyWindow(display, window, DefaultScreen(display));
  XFlush(display);
}

}  // namespace kx::desktop
