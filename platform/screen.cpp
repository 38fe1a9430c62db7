// The screen and its pages, images, pixels and presentation.
#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"
#include "platform/screen_internal.h"

namespace kx {
namespace detail {

Image::Image(int width, int height, bool is_text) : w(width), h(height), text_page(is_text) {
  // A text screen shows blank cells on black; a new picture or page is all zero.
  px.assign(static_cast<size_t>(w) * h, is_text ? 0xFF000000u : 0u);
  if (is_text) text.foreground = 7;
}

}  // namespace detail

namespace {

using detail::Image;

// The window of every program opens on a text screen of 80 by 25 cells of 8 by 16.
constexpr int kTextScreenWidth = 640;
constexpr int kTextScreenHeight = 400;
constexpr double kAutoPresentMs = 32;
// 4096 by 4096: far beyond any picture the game uses, and small enough that a picture
// header claiming more is refused before anything is decoded.
constexpr int64_t kMaxPixels = int64_t{1} << 24;
constexpr int64_t kMaxSide = int64_t{1} << 15;

struct ScreenState {
  // images[-handle]; slots 0 and 1 stay empty (-1 never names an image).
  std::vector<std::shared_ptr<Image>> images;
  std::vector<ImageHandle> released;  // most recently released last
  std::shared_ptr<Image> screen;      // page 0
  ImageHandle screen_handle = 0;      // the image that is the screen; 0 for the text screen
  std::map<PageNumber, std::shared_ptr<Image>> pages;
  Image* drawing = nullptr;
  Image* shown = nullptr;
  bool auto_on = true;
  double last_present_ms = -std::numeric_limits<double>::infinity();
};

ScreenState screen_state;

void auto_tick() {
  if (backend().monotonic_ms() - screen_state.last_present_ms >= kAutoPresentMs) detail::present_shown_page();
}

void use_screen(std::shared_ptr<Image> page0, ImageHandle handle) {
  screen_state.pages.clear();
  screen_state.screen = std::move(page0);
  screen_state.screen_handle = handle;
  screen_state.pages[0] = screen_state.screen;
  screen_state.drawing = screen_state.shown = screen_state.screen.get();
}

Image* page(PageNumber n) {
  auto it = screen_state.pages.find(n);
  if (it != screen_state.pages.end()) return it->second.get();
  auto made = std::make_shared<Image>(screen_state.screen->w, screen_state.screen->h, screen_state.screen->text_page);
  Image* p = made.get();
  screen_state.pages.emplace(n, std::move(made));
  return p;
}

// A corner coordinate: narrowed to float, rounded to nearest (ties to even). Far-away
// values are pulled in to a range that still clips to nothing; false for NaN.
bool corner(double v, int64_t& out) {
  constexpr double kFar = 1e9;
  if (std::isnan(v)) return false;
  const double clamped = std::clamp(v, -kFar, kFar);
  out = static_cast<int64_t>(std::nearbyint(static_cast<float>(clamped)));
  return true;
}

inline uint32_t blend(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t inv = 255 - a;
  // Red and blue side by side; each product fits 16 bits, so one rounding step serves both.
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * inv + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t g2 = ((s >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * inv + 0x80u;
  g2 = (g2 + (g2 >> 8)) >> 8;
  uint32_t al = 255 * a + (d >> 24) * inv + 0x80u;
  al = (al + (al >> 8)) >> 8;
  return (al << 24) | rb | (g2 << 8);
}

// Whether every pixel of the n from src is opaque: four lanes at a time, one answer at the end.
inline bool all_opaque(const uint32_t* src, int n) {
  using Lanes = uint32_t __attribute__((vector_size(16)));
  Lanes acc = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, src + i, sizeof v);
    acc &= v;
  }
  uint32_t a = acc[0] & acc[1] & acc[2] & acc[3];
  for (; i < n; ++i) a &= src[i];
  return (a >> 24) == 255;
}

inline void blend_row(uint32_t* dst, const uint32_t* src, int n) {
  // A row of a wide opaque picture (the star background) is one copy.
  if (n >= 64 && all_opaque(src, n)) {
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int i = 0;
  // Pictures are mostly opaque or mostly clear: settle eight pixels at once when they agree.
  for (; i + 8 <= n; i += 8) {
    uint32_t all = 0xFFFFFFFFu, any = 0;
    for (int k = 0; k < 8; ++k) {
      all &= src[i + k];
      any |= src[i + k];
    }
    if ((all >> 24) == 255) {
      std::memcpy(dst + i, src + i, 8 * sizeof(uint32_t));
    } else if ((any >> 24) != 0) {
      for (int k = i; k < i + 8; ++k) dst[k] = blend(src[k], dst[k]);
    }
  }
  for (; i < n; ++i) {
    const uint32_t s = src[i];
    const uint32_t a = s >> 24;
    if (a == 255)
      dst[i] = s;
    else if (a != 0)
      dst[i] = blend(s, dst[i]);
  }
}

// Draws all of `src` stretched into the inclusive rectangle (x1,y1)-(x2,y2) of `dst`;
// a reversed rectangle mirrors the picture along that axis.
void stretch_blend(Image& dst, const Image& src, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const bool flip_x = x2 < x1, flip_y = y2 < y1;
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t dw = right - left + 1, dh = bottom - top + 1;
  const int64_t cx0 = std::max<int64_t>(left, 0), cx1 = std::min<int64_t>(right, dst.w - 1);
  const int64_t cy0 = std::max<int64_t>(top, 0), cy1 = std::min<int64_t>(bottom, dst.h - 1);
  if (cx0 > cx1 || cy0 > cy1 || src.w <= 0 || src.h <= 0) return;

  const int n = static_cast<int>(cx1 - cx0 + 1);
  // Each destination pixel takes the source pixel under its centre.
  auto source_of = [](int64_t i, int64_t span, int64_t size, bool flip) {
    if (flip) i = span - 1 - i;
    if (span == size) return static_cast<int>(i);
    return static_cast<int>(((2 * i + 1) * size) / (2 * span));
  };

  if (!flip_x && dw == src.w) {
    const int sx0 = static_cast<int>(cx0 - left);
    for (int64_t y = cy0; y <= cy1; ++y) {
      const int sy = source_of(y - top, dh, src.h, flip_y);
      blend_row(dst.row(static_cast<int>(y)) + cx0, src.px.data() + static_cast<size_t>(sy) * src.w + sx0, n);
    }
    return;
  }

  static thread_local std::vector<int> columns;
  columns.resize(static_cast<size_t>(n));
  if (flip_x) {
    for (int i = 0; i < n; ++i) columns[i] = source_of(cx0 + i - left, dw, src.w, flip_x);
  } else {
    // The same quotients stepped along, without a division per column.
    const int64_t step = 2 * static_cast<int64_t>(src.w), den = 2 * dw;
    const int64_t first = (2 * (cx0 - left) + 1) * src.w;
    int64_t q = first / den, r = first % den;
    for (int i = 0; i < n; ++i) {
      columns[i] = static_cast<int>(q);
      r += step;
      q += r / den;
      r %= den;
    }
  }

  // A wide picture drawn one pixel wider or narrower than it is (the scrolling background at
  // a half-pixel offset) takes its columns in a few long runs: copy those a run at a time.
  struct Run {
    int at, from, length;
  };
  static thread_local std::vector<Run> runs;
  runs.clear();
  for (int i = 0; i < n && n >= 64; ++i) {
    if (!runs.empty() && columns[i] == runs.back().from + runs.back().length &&
        runs.back().at + runs.back().length == i)
      ++runs.back().length;
    else
      runs.push_back({i, columns[i], 1});
  }
  if (!runs.empty() && runs.size() * 16 <= static_cast<size_t>(n)) {
    for (int64_t y = cy0; y <= cy1; ++y) {
      const int sy = source_of(y - top, dh, src.h, flip_y);
      const uint32_t* s = src.px.data() + static_cast<size_t>(sy) * src.w;
      uint32_t* d = dst.row(static_cast<int>(y)) + cx0;
      for (const Run& r : runs) blend_row(d + r.at, s + r.from, r.length);
    }
    return;
  }

  for (int64_t y = cy0; y <= cy1; ++y) {
    const int sy = source_of(y - top, dh, src.h, flip_y);
    const uint32_t* s = src.px.data() + static_cast<size_t>(sy) * src.w;
    uint32_t* d = dst.row(static_cast<int>(y)) + cx0;
    for (int i = 0; i < n; ++i) {
      const uint32_t p = s[columns[i]];
      const uint32_t a = p >> 24;
      if (a == 255)
        d[i] = p;
      else if (a != 0)
        d[i] = blend(p, d[i]);
    }
  }
}

}  // namespace

// --- glue for the other core sources ----------------------------------------------------
namespace detail {

void reset_screen() {
  screen_state = ScreenState{};
  screen_state.images.resize(2);
  use_screen(std::make_shared<Image>(kTextScreenWidth, kTextScreenHeight, true), 0);
  set_auto_display(true);
}

Image& drawing_page() { return *screen_state.drawing; }

bool image_size_allowed(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

bool pixel_position(float x, float y, int64_t& px, int64_t& py) {
  if (!(std::fabs(x) < 1e9f) || !(std::fabs(y) < 1e9f)) return false;
  px = static_cast<int64_t>(std::nearbyint(x));
  py = static_cast<int64_t>(std::nearbyint(y));
  return true;
}

Image* image_by_handle(ImageHandle handle) {
  if (handle >= 0) return page(handle);
  const int64_t i = -static_cast<int64_t>(handle);
  if (i < 2 || i >= static_cast<int64_t>(screen_state.images.size())) return nullptr;
  return screen_state.images[static_cast<size_t>(i)].get();
}

ImageHandle add_image(std::shared_ptr<Image> image) {
  if (!screen_state.released.empty()) {
    const ImageHandle h = screen_state.released.back();
    screen_state.released.pop_back();
    screen_state.images[static_cast<size_t>(-static_cast<int64_t>(h))] = std::move(image);
    return h;
  }
  screen_state.images.push_back(std::move(image));
  return -static_cast<ImageHandle>(screen_state.images.size() - 1);
}

void present_shown_page() {
  screen_state.last_present_ms = backend().monotonic_ms();
  backend().present(screen_state.shown->px.data(), screen_state.shown->w, screen_state.shown->h);
}

bool auto_display_is_on() { return screen_state.auto_on; }

double next_auto_present_ms() {
  return screen_state.auto_on ? screen_state.last_present_ms + kAutoPresentMs : std::numeric_limits<double>::infinity();
}

void set_auto_display(bool on) {
  screen_state.auto_on = on;
  enter_tick = on ? &auto_tick : nullptr;
}

}  // namespace detail

// --- screen and pages -------------------------------------------------------------------

ImageHandle new_image(int32_t width, int32_t height, int32_t depth) {
  if (detail::inert()) return 0;
  if (depth != 32 || !detail::image_size_allowed(width, height)) {
    raise_runtime_error(5);
    return -1;
  }
  try {
    return detail::add_image(std::make_shared<Image>(width, height, false));
  } catch (const std::bad_alloc&) {
    raise_runtime_error(5);
    return -1;
  }
}

void set_screen(ImageHandle screen_image) {
  if (detail::inert()) return;
  if (screen_image >= 0) {
    raise_runtime_error(258);
    return;
  }
  Image* im = detail::image_by_handle(screen_image);
  if (!im) {
    raise_runtime_error(258);
    return;
  }
  use_screen(screen_state.images[static_cast<size_t>(-static_cast<int64_t>(screen_image))], screen_image);
}

void set_screen(PageNumber drawing_page, PageNumber shown_page) {
  if (detail::inert()) return;
  if (drawing_page < 0 || shown_page < 0) {
    raise_runtime_error(5);
    return;
  }
  screen_state.drawing = page(drawing_page);
  screen_state.shown = page(shown_page);
}

void copy_page(PageNumber source, PageNumber destination) {
  if (detail::inert()) return;
  if (source < 0 || destination < 0) {
    raise_runtime_error(5);
    return;
  }
  Image* s = page(source);
  Image* d = page(destination);
  if (s->w != d->w || s->h != d->h || s->text_page != d->text_page) {
    raise_runtime_error(5);
    return;
  }
  if (s != d) std::memcpy(d->px.data(), s->px.data(), s->px.size() * sizeof(uint32_t));
}

void clear_screen() {
  if (detail::inert()) return;
  Image& d = *screen_state.drawing;
  std::fill(d.px.begin(), d.px.end(), d.text.background);
  d.text.row = 1;
  d.text.column = 1;
}

void display_frame() {
  // This call presents the frame: no automatic one just before it.
  detail::enter_tick = nullptr;
  const bool inert = detail::inert();
  detail::set_auto_display(inert ? screen_state.auto_on : false);
  if (inert) return;
  detail::present_shown_page();
}

void auto_display_on() {
  if (detail::inert()) return;
  detail::set_auto_display(true);
}

void set_full_screen(int32_t mode) {
  if (detail::inert()) return;
  backend().set_full_screen(mode);
}

void set_window_title(const Text& title) {
  if (detail::inert()) return;
  backend().set_title(title);
}

void set_window_icon() {
  if (detail::inert()) return;
  backend().set_icon(nullptr, 0, 0);
}

void set_window_icon(ImageHandle image) {
  if (detail::inert()) return;
  Image* im = detail::image_by_handle(image);
  if (!im) {
    raise_runtime_error(258);
    return;
  }
  backend().set_icon(im->px.data(), im->w, im->h);
}

void hide_mouse_pointer() {
  if (detail::inert()) return;
  backend().hide_pointer();
}

// --- images -----------------------------------------------------------------------------

ImageHandle copy_image(ImageHandle image) {
  if (detail::inert()) return 0;
  Image* im = detail::image_by_handle(image);
  if (!im) {
    raise_runtime_error(258);
    return -1;
  }
  try {
    auto copy = std::make_shared<Image>(im->w, im->h, im->text_page);
    copy->px = im->px;
    return detail::add_image(std::move(copy));
  } catch (const std::bad_alloc&) {
    raise_runtime_error(5);
    return -1;
  }
}

void free_image(ImageHandle image) {
  if (detail::inert()) return;
  if (image >= 0) {
    raise_runtime_error(5);
    return;
  }
  if (!detail::image_by_handle(image)) {
    raise_runtime_error(258);
    return;
  }
  // The screen keeps its page 0 even when the image's handle is released.
  screen_state.images[static_cast<size_t>(-static_cast<int64_t>(image))].reset();
  if (image == screen_state.screen_handle) screen_state.screen_handle = 0;
  screen_state.released.push_back(image);
}

void free_images_except_screen() {
  for (size_t i = 2; i < screen_state.images.size(); ++i) {
    const ImageHandle h = -static_cast<ImageHandle>(i);
    if (!screen_state.images[i] || h == screen_state.screen_handle) continue;
    screen_state.images[i].reset();
    screen_state.released.push_back(h);
  }
}

int32_t image_width(ImageHandle image) {
  if (detail::inert()) return 0;
  Image* im = detail::image_by_handle(image);
  if (!im) {
    raise_runtime_error(258);
    return 0;
  }
  return im->w;
}

int32_t image_height(ImageHandle image) {
  if (detail::inert()) return 0;
  Image* im = detail::image_by_handle(image);
  if (!im) {
    raise_runtime_error(258);
    return 0;
  }
  return im->h;
}

void put_image(double x1, double y1, double x2, double y2, ImageHandle source) {
  detail::enter();  // draws even while an error is pending
  Image* src = detail::image_by_handle(source);
  if (!src) {
    raise_runtime_error(258);
    return;
  }
  int64_t ix1, iy1, ix2, iy2;
  if (!corner(x1, ix1) || !corner(y1, iy1) || !corner(x2, ix2) || !corner(y2, iy2)) return;
  Image& dst = *screen_state.drawing;
  if (src == &dst) {
    // Drawing a page onto itself: read from a snapshot.
    Image snapshot = *src;
    stretch_blend(dst, snapshot, ix1, iy1, ix2, iy2);
    return;
  }
  stretch_blend(dst, *src, ix1, iy1, ix2, iy2);
}

void set_pixel(float x, float y, Colour32 colour) {
  if (detail::inert()) return;
  Image& d = *screen_state.drawing;
  if (d.text_page) {
    raise_runtime_error(5);
    return;
  }
  int64_t px, py;
  if (!detail::pixel_position(x, y, px, py)) return;
  if (px < 0 || py < 0 || px >= d.w || py >= d.h) return;
  d.row(static_cast<int>(py))[px] = colour;
}

Colour32 make_rgb32(int32_t red, int32_t green, int32_t blue) {
  detail::enter();  // a pure value: works while an error is pending
  auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(red) << 16) | (c(green) << 8) | c(blue);
}

}  // namespace kx
