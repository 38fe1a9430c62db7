// One picture shown in a window through OpenGL 1.1: a texture in the context of the window
// that draws it, drawn as one nearest-filtered quad over black.
#pragma once
#include <cstdint>

#include "platform/backends/desktop/picture_fit.h"

namespace kx::desktop {

class GlSurface {
 public:
  // Copies w x h pixels (0xAARRGGBB, top row first) into the texture; the current GL
  // context must be the window's.
  void upload(const uint32_t* pixels, int w, int h);
  // Draws the picture into `r` of a window of win_w x win_h, over black.
  void draw(const PictureRect& r, int win_w, int win_h) const;

  bool empty() const { return tex_ == 0; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  unsigned tex_ = 0;             // a GLuint
  int tex_w_ = 0, tex_h_ = 0;    // powers of two: GL 1.1 has no other sizes
  int w_ = 0, h_ = 0;
};

}  // namespace kx::desktop
