// The window system's options on the command line that the desktop backend answers itself
// instead of leaving them to freeglut.
#pragma once
#include <X11/Xlib.h>

namespace kx::desktop {

// Takes every "-iconic" out of the argument vector (argv[0] stays; a value that follows
// "-display" or "-geometry" is that option's, not an option of its own) and tells whether
// there was one. freeglut would start each of its windows minimised and then wait for it
// to be shown, so the program would not run until the player restores it; the game window
// is minimised by the backend instead.
bool take_iconic_option(int& argc, char** argv);

// What -iconic asks of a window already shown: its hints say it starts minimised, and the
// window manager is asked to minimise it now. Without a window manager it stays shown.
void minimise_at_start(Display* display, Window window);

}  // namespace kx::desktop
