// Window icons: the built-in pixel-art icon and the window system's icon property data.
#pragma once
#include <cstdint>
#include <vector>

namespace kx::desktop {

struct IconImage {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// The program's own icon, in the sizes we offer the window system (16 and 32 pixels).
const std::vector<IconImage>& builtin_icons();

// The value of the _NET_WM_ICON property: for each icon its width, its height and its
// pixels, each one CARDINAL (an unsigned long for Xlib).
std::vector<unsigned long> net_wm_icon_data(const std::vector<IconImage>& icons);

}  // namespace kx::desktop
