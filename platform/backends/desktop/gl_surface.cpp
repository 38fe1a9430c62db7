#include "platform/backends/desktop/gl_surface.h"

#include <GL/glew.h>

namespace kx::desktop {
namespace {

int pow2(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

void GlSurface::upload(const uint32_t* pixels, int pw, int ph) {
  if (!tex_) {
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // Square, crisp pixels: no smoothing at any scale.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, tex_);
  if (pw > tex_w_ || ph > tex_h_) {
    tex_w_ = pow2(pw);
    tex_h_ = pow2(ph);
    // No alpha kept: the picture's alpha does not make the window see-through, and a
    // texture without it lets the quad be written whole instead of through a mask.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, tex_w_, tex_h_, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // 0xAARRGGBB words read as BGRA bytes on any byte order with this type.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  w_ = pw;
  h_ = ph;
}

void GlSurface::draw(const PictureRect& r, int win_w, int win_h) const {
  glViewport(0, 0, win_w, win_h);
  const bool picture = tex_ && w_ > 0 && h_ > 0;
  // Bars around the picture are black; a picture that covers the window needs no clear.
  if (!picture || r.x > 0 || r.y > 0 || r.x + r.w < win_w || r.y + r.h < win_h) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (!picture) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, win_w, win_h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_MULTISAMPLE);  // no edge smoothing of the picture either
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, tex_);
  const float s = static_cast<float>(w_) / tex_w_;
  const float t = static_cast<float>(h_) / tex_h_;
  const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
  const float x1 = static_cast<float>(r.x + r.w), y1 = static_cast<float>(r.y + r.h);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(s, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(s, t);
  glVertex2f(x1, y1);
  glTexCoord2f(0, t);
  glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

}  // namespace kx::desktop
