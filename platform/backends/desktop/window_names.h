// What the window system is told about our windows besides their picture: the class that
// task bars and docks group and name them by, and the name of a minimised window.
#pragma once
#include <string>

// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace kx::desktop {

// WM_CLASS's instance: the running program's file name (else the last part of argv[0]).
std::string program_file_name(const char* argv0);

// WM_CLASS: that instance, class "Korvanthex".
void set_window_class(Display* display, Window window, const std::string& instance);

// WM_ICON_NAME and _NET_WM_ICON_NAME; a title is Latin-1 bytes.
void set_icon_name(Display* display, Window window, const std::string& title);

std::string latin1_to_utf8(const std::string& text);

}  // namespace kx::desktop
