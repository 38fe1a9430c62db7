// Reading what a captured frame shows.
#pragma once
#include "platform/backends/headless/headless.h"

namespace kx::testing {

// Pixels in [x0, x1) x [y0, y1) whose colour is not black.
inline int lit_pixels(const CapturedFrame& f, int x0, int y0, int x1, int y1) {
  int lit = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) lit += (f.pixel(x, y) & 0xFFFFFFu) != 0;
  return lit;
}

}  // namespace kx::testing
