/*
 * Builds the program's window icons from a 16 by 16 grid of letters, each letter a colour from
 * palette, enlarged by whole factors into 0xAARRGGBB images, and flattens a list of such images
 * into _NET_WM_ICON data. builtin_icons makes the 16 and 32 pixel sizes once, on its first call,
 * and every later call returns those same images.
 */
#include "platform/backends/desktop/icon.h"

#include <cstddef>


namespace kx::desktop {
namespace {

// A small ship heading right, its engine burning.
constexpr const char* kShip[16] = {
    "................",
    "....kk..........",
    "....kgk.........",
    "....kggkk.......",
    "..kkkgbbbkk.....",
    ".kookbbcccbkk...",
    "kyyokbbcwwccbkk.",
    "kyyykbbbcccbbbbk",
    "kyyykbbbbbbbbbbk",
    "kyyokbbbbbbbbkk.",
    ".kookbbbbbbkk...",
    "..kkkgbbbkk.....",
    "....kggkk.......",
    "....kgk.........",
    "....kk..........",
    "................",
};

// Any other character, such as '.', gives 0 and so a fully transparent pixel.
uint32_t palette(char c) {
  switch (c) {
    case 'k': return 0xFF1A1C2C;
    case 'g': return 0xFF94B0C2;
    case 'b': return 0xFF3B5DC9;
    case 'c': return 0xFF41A6F6;
    case 'w': return 0xFFF4F4F4;
    case 'o': return 0xFFEF7D57;
    case 'y': return 0xFFFFCD75;
    default: return 0x00000000;
  }
}

// Each grid cell becomes a factor by factor block: with factor 2, pixel (5, 3) reads kShip[1][2].
IconImage scaled(int factor) {
  IconImage img;
  img.w = img.h = 16 * factor;
  img.pixels.resize(static_cast<size_t>(img.w) * img.h);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.pixels[static_cast<size_t>(y) * img.w + x] = palette(kShip[y / factor][x / factor]);
  return img;
}

}  // namespace

const std::vector<IconImage>& builtin_icons() {
  // A function-local static, so both sizes are built on the first call only.
  static const std::vector<IconImage> icons = {scaled(1), scaled(2)};
  return icons;
}

std::vector<unsigned long> net_wm_icon_data(const std::vector<IconImage>& icons) {
  std::vector<unsigned long> data;
  for (const auto& icon : icons) {
    data.push_back(static_cast<unsigned long>(icon.w));
    data.push_back(static_cast<unsigned long>(icon.h));
    // Each icon adds 2 + w*h values: 258 for the 16 pixel icon, 1026 for the 32 pixel one.
    for (uint32_t p : icon.pixels) data.push_back(p);
  }
  return data;
}

}  // namespace kx::desktop
