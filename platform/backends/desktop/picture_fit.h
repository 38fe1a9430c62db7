// Where a frame goes in the window.
#pragma once
#include <cstdint>

namespace kx::desktop {

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// Stretched over the whole window, or, with square pixels, as large as the window allows
// at the frame's own aspect ratio (any scale, not only whole ones), centred, with bars
// on the remaining sides.
inline PictureRect fit_picture(int src_w, int src_h, int win_w, int win_h, bool square_pixels) {
  if (!square_pixels || src_w <= 0 || src_h <= 0 || win_w <= 0 || win_h <= 0)
    return {0, 0, win_w, win_h};
  int w, h;
  if (int64_t{win_w} * src_h <= int64_t{win_h} * src_w) {
    w = win_w;
    h = static_cast<int>((int64_t{win_w} * src_h + src_w / 2) / src_w);
  } else {
    h = win_h;
    w = static_cast<int>((int64_t{win_h} * src_w + src_h / 2) / src_h);
  }
  return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

}  // namespace kx::desktop
