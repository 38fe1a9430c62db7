// Shared between the screen, image and text sources of the core; not for programs.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace kx::detail {

// Text settings that each page or image keeps for itself.
struct TextState {
  Colour32 foreground = 0xFFFFFFFFu;  // on a text page: a colour index 0-31
  Colour32 background = 0xFF000000u;
  int font = 16;        // glyph height: 8 or 16
  int print_mode = 1;   // 1: glyph cells fill their background; 2: only glyph pixels
  int row = 1;          // from 1
  int column = 1;       // from 1; columns + 1 means the row is full (wraps on the next glyph)
};

struct Image {
  int w = 0, h = 0;
  bool text_page = false;  // the program-start screen: a text screen of 80x25 cells
  std::vector<uint32_t> px;  // w*h, row-major, 0xAARRGGBB
  TextState text;

  Image(int width, int height, bool is_text);
  uint32_t* row(int y) { return px.data() + static_cast<size_t>(y) * w; }
};

// The drawing page; never null once a backend is installed.
Image& drawing_page();

// An image or page by handle: pages are made on first naming; nullptr for a handle that
// names no image (-1, released, never made).
Image* image_by_handle(ImageHandle handle);

// Whether an image of w by h pixels may be made: bounded so that a hostile picture header
// cannot ask for gigabytes.
bool image_size_allowed(int64_t w, int64_t h);

// A pixel position from floats: each rounded to nearest, ties to even. False for NaN and
// for values so far away that nothing there can be on a page.
bool pixel_position(float x, float y, int64_t& px, int64_t& py);

// Gives an image a handle (a released one first, the most recently released first).
ImageHandle add_image(std::shared_ptr<Image> image);

// Presents the shown page once, now.
void present_shown_page();

// Automatic presentation on or off (input_from_keyboard switches it on for a while).
bool auto_display_is_on();
void set_auto_display(bool on);
// When the next automatic presentation is due (monotonic ms); infinity while it is off.
double next_auto_present_ms();

// Releases every image that is not the current screen's own image (the game's restart).
void free_images_except_screen();

}  // namespace kx::detail
