// Runs a program on the desktop: the executable's folder becomes the current folder, the
// window opens, the program's logic runs on a thread of its own and the main thread runs
// the window's event loop. Returns the process exit code. The command line goes to the
// window library, which takes the window system's options from it (-display, -geometry,
// -iconic, ...); the program's logic reads none of it.
#pragma once
#include <functional>

namespace kx {

struct DesktopOptions {
  bool audio = false;  // open the audio device (the game only)
};

int run_desktop(int argc, char** argv, const std::function<void()>& main_routine,
                const DesktopOptions& options = {});

}  // namespace kx
