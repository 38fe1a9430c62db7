/*
 * Tells the X window system how to name a window: a WM_CLASS whose instance is the running
 * program's file name, and a minimised name set twice, as Latin-1 text in WM_ICON_NAME and as
 * UTF-8 in _NET_WM_ICON_NAME. program_file_name prefers the executable's path and falls back to
 * argv[0], and set_icon_name uses latin1_to_utf8 for the second property.
 */
#include "platform/backends/desktop/window_names.h"

#include "platform/paths.h"

// clang-format off
#include <X11/Xutil.h>
// clang-format on

namespace kx::desktop {
namespace {

std::string last_part(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string program_file_name(const char* argv0) {
  std::string name = last_part(detail::executable_path());
  // An empty result from executable_path falls back to argv0; with a null argv0 the name stays
  // empty.
  if (name.empty() && argv0) name = last_part(argv0);
  return name;
}

void set_window_class(Display* display, Window window, const std::string& instance) {
  std::string name = instance, cls = "Korvanthex";
  // XClassHint holds non-const char pointers, so the hint points into these local copies rather
  // than into the const arguments.
  XClassHint hint{name.data(), cls.data()};
  XSetClassHint(display, window, &hint);
}

void set_icon_name(Display* display, Window window, const std::string& title) {
  // WM_ICON_NAME is ISO Latin-1 text, as the title's bytes are.
  std::string latin1 = title;
  char* list[] = {latin1.data()};
  XTextProperty text;
  if (XStringListToTextProperty(list, 1, &text)) {
    XSetWMIconName(display, window, &text);
    // The text property's value is allocated by Xlib; it is freed only when the conversion
    // succeeded and there is something to free.
    XFree(text.value);
  }
  const std::string utf8 = latin1_to_utf8(title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

std::string latin1_to_utf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Each byte from 0x80 up becomes two bytes, for example 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
      // (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kx::desktop
