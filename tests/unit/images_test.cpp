// Screen, pages, images and presentation on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lodepng.h>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"
#include "tests/support/picture_files.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr Colour32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// A fresh program with a 320x200 screen, and a way to read any pixel of any page.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    install_backend(b);
    screen = new_image(320, 200, 32);
    set_screen(screen);
  }
  uint32_t page_pixel(PageNumber p, int x, int y) {
    detail::Image* im = detail::image_by_handle(p);
    return im->px[static_cast<size_t>(y) * im->w + x];
  }
  uint32_t pixel(int x, int y) { return detail::drawing_page().px[static_cast<size_t>(y) * 320 + x]; }
  void fill_page(uint32_t c) {
    auto& px = detail::drawing_page().px;
    std::fill(px.begin(), px.end(), c);
  }
  // A new image of the given size filled with one colour.
  ImageHandle solid(int w, int h, uint32_t c) {
    ImageHandle im = new_image(w, h, 32);
    auto& px = detail::image_by_handle(im)->px;
    std::fill(px.begin(), px.end(), c);
    return im;
  }
  HeadlessBackend b;
  ImageHandle screen = 0;
};

// --- put_image ----------------------------------------------------------------------------

TEST_F(Screen, PutImageRoundsEachCornerOnItsOwn) {
  // 10.5 rounds to 10 and 41.5 to 42: a 32-pixel source covers 33 columns.
  fill_page(kBlue);
  put_image(10.5, 0, 41.5, 15, solid(32, 16, kRed));
  EXPECT_EQ(pixel(9, 0), kBlue);
  for (int x = 10; x <= 42; ++x) EXPECT_EQ(pixel(x, 0), kRed) << x;
  EXPECT_EQ(pixel(43, 0), kBlue);
  EXPECT_EQ(pixel(42, 15), kRed);
  EXPECT_EQ(pixel(42, 16), kBlue);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Screen, PutImageCornerRoundingTable) {
  // x1 of a 1x1 picture drawn into (x, 0)-(x, 0): which column it lands in.
  struct Case {
    double x;
    int column;
  };
  const Case cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.49, 3}, {3.5, 4}, {-0.5, 0}, {99.4999, 99},
      // Narrowed to float first: 2.50000001 becomes 2.5, a tie, and goes to even.
      {2.50000001, 2},
      {5.500000001, 6},
  };
  ImageHandle dot = solid(1, 1, kRed);
  for (const Case& c : cases) {
    fill_page(kBlue);
    put_image(c.x, 0, c.x, 0, dot);
    for (int x = 0; x < 110; ++x) ASSERT_EQ(pixel(x, 0), x == c.column ? kRed : kBlue) << "x=" << c.x << " at " << x;
  }
}

TEST_F(Screen, PutImageAlphaKeepsReplacesAndBlends) {
  struct Case {
    uint32_t source, dest, expected;
  };
  const Case cases[] = {
      {0x00FF0000u, 0xFF0000FFu, 0xFF0000FFu},  // alpha 0 keeps the destination
      {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u},  // alpha 255 replaces it
      {0x80FF0000u, 0xFF0000FFu, 0xFF80007Fu},  // half and half
      {0x40FFFFFFu, 0xFF000000u, 0xFF404040u},
      {0x80FF0000u, 0x00000000u, 0x80800000u},  // onto a blank page
      {0x01FFFFFFu, 0xFF000000u, 0xFF010101u},
      {0xFEFFFFFFu, 0xFF000000u, 0xFFFEFEFEu},
  };
  for (const Case& c : cases) {
    fill_page(c.dest);
    ImageHandle src = solid(12, 4, c.source);
    put_image(0, 0, 11, 3, src);
    EXPECT_EQ(pixel(0, 0), c.expected) << std::hex << c.source << " over " << c.dest;
    EXPECT_EQ(pixel(11, 3), c.expected);
    EXPECT_EQ(pixel(12, 3), c.dest);
    EXPECT_EQ(pixel(11, 4), c.dest);
    // The stretched path blends the same way.
    fill_page(c.dest);
    put_image(0, 0, 20, 6, src);
    EXPECT_EQ(pixel(20, 5), c.expected) << "stretched " << std::hex << c.source;
    free_image(src);
  }
  // All the cases side by side in one row, twice over: runs of mixed alpha.
  const size_t n = std::size(cases);
  ImageHandle row = new_image(static_cast<int>(2 * n), 1, 32);
  auto& rpx = detail::image_by_handle(row)->px;
  for (size_t i = 0; i < 2 * n; ++i) {
    rpx[i] = cases[i % n].source;
    detail::drawing_page().px[i] = cases[i % n].dest;
  }
  put_image(0, 0, static_cast<double>(2 * n - 1), 0, row);
  for (size_t i = 0; i < 2 * n; ++i) EXPECT_EQ(pixel(static_cast<int>(i), 0), cases[i % n].expected) << i;
}

TEST_F(Screen, PutImageClipsAtEveryEdge) {
  // A 10x10 picture whose pixel (i, j) encodes its own position, placed across each edge.
  ImageHandle src = new_image(10, 10, 32);
  auto& spx = detail::image_by_handle(src)->px;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) spx[static_cast<size_t>(j) * 10 + i] = 0xFF000000u | (j << 8) | i;
  const int places[][2] = {{-5, 50}, {315, 50}, {100, -5}, {100, 195}, {-5, -5}, {315, 195},
                           {-10, 50}, {320, 50}, {100, -10}, {100, 200}, {-1000, -1000}, {0, 0}};
  for (auto [x0, y0] : places) {
    fill_page(kBlue);
    put_image(x0, y0, x0 + 9, y0 + 9, src);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int i = x - x0, j = y - y0;
        const uint32_t want = (i >= 0 && i < 10 && j >= 0 && j < 10) ? (0xFF000000u | (j << 8) | i) : kBlue;
        ASSERT_EQ(pixel(x, y), want) << "at (" << x0 << "," << y0 << ") pixel " << x << "," << y;
      }
  }
  // A stretched picture far larger than the page only fills the page.
  fill_page(kBlue);
  put_image(-1e12, -1e12, 1e12, 1e12, solid(2, 2, kRed));
  EXPECT_EQ(pixel(0, 0), kRed);
  EXPECT_EQ(pixel(319, 199), kRed);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Screen, PutImageStretchesAndMirrorsReversedRectangles) {
  // A 2x1 picture, red then green.
  ImageHandle src = new_image(2, 1, 32);
  auto& spx = detail::image_by_handle(src)->px;
  spx = {kRed, kGreen};
  fill_page(kBlue);
  put_image(0, 0, 3, 1, src);  // 4 by 2
  EXPECT_EQ((std::vector<uint32_t>{pixel(0, 0), pixel(1, 0), pixel(2, 0), pixel(3, 0), pixel(4, 0)}),
            (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen, kBlue}));
  EXPECT_EQ(pixel(3, 1), kGreen);
  EXPECT_EQ(pixel(0, 2), kBlue);
  // x2 < x1: the picture is drawn mirrored into columns 10 to 13.
  fill_page(kBlue);
  put_image(13, 0, 10, 0, src);
  EXPECT_EQ((std::vector<uint32_t>{pixel(9, 0), pixel(10, 0), pixel(11, 0), pixel(12, 0), pixel(13, 0), pixel(14, 0)}),
            (std::vector<uint32_t>{kBlue, kGreen, kGreen, kRed, kRed, kBlue}));
  // A shrunk picture keeps one pixel per destination pixel.
  ImageHandle wide = new_image(4, 1, 32);
  detail::image_by_handle(wide)->px = {kRed, kRed, kGreen, kGreen};
  fill_page(kBlue);
  put_image(0, 0, 1, 0, wide);
  EXPECT_EQ(pixel(0, 0), kRed);
  EXPECT_EQ(pixel(1, 0), kGreen);
  EXPECT_EQ(pixel(2, 0), kBlue);
}

// Stretched a pixel wider or narrower, mirrored or doubled, each destination pixel takes the
// source pixel under its centre; clear source pixels keep what was there.
TEST_F(Screen, PutImageStretchedTakesTheSourcePixelUnderEachCentre) {
  const int w = 320, h = 4;
  ImageHandle src = new_image(w, h, 32);
  auto& spx = detail::image_by_handle(src)->px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      spx[static_cast<size_t>(y * w + x)] = (x * 7 + y) % 11 == 0 ? 0x00123456u : 0xFF000000u | uint32_t(x << 8) | uint32_t(y);
  struct Case {
    int x1, x2;  // the rectangle's columns, rows 0 to h - 1
  };
  for (const Case& c : std::vector<Case>{{0, 318}, {-1, 319}, {0, 320}, {5, 325}, {-200, 119}, {0, 639}, {0, 159}, {319, 0}}) {
    SCOPED_TRACE(std::to_string(c.x1) + " to " + std::to_string(c.x2));
    fill_page(kBlue);
    put_image(c.x1, 0, c.x2, h - 1, src);
    const int left = std::min(c.x1, c.x2), dw = std::abs(c.x2 - c.x1) + 1;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 320; ++x) {
        uint32_t want = kBlue;
        if (x >= left && x < left + dw) {
          int i = x - left;
          if (c.x2 < c.x1) i = dw - 1 - i;
          const uint32_t p = spx[static_cast<size_t>(y * w + ((2 * i + 1) * w) / (2 * dw))];
          if (p >> 24 == 255) want = p;
        }
        if (pixel(x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Which source row and column each destination row and column takes, worked out by hand:
// destination pixel i of d, from a source of s, shows source pixel ((2i + 1) * s) / (2d),
// counted from the far end when the rectangle is reversed. Corners round to nearest, ties
// to even, so a picture at a half-pixel height is drawn a row taller or shorter.
TEST_F(Screen, PutImageSamplingTable) {
  auto from_to = [](int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
  };
  auto joined = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    int src_w, src_h;
    double x1, y1, x2, y2;
    int left, top;  // where the rounded rectangle starts
    std::vector<int> columns, rows;
  };
  const std::vector<Case> cases = {
      {"3 rows grown to 5", 2, 3, 20, 30, 21, 34, 20, 30, {0, 1}, {0, 0, 1, 2, 2}},
      {"5 rows shrunk to 3", 2, 5, 20, 30, 21, 32, 20, 30, {0, 1}, {0, 2, 4}},
      {"4 rows halved", 2, 4, 20, 30, 21, 31, 20, 30, {0, 1}, {1, 3}},
      {"8 rows at y 10.5: one taller", 3, 8, 20, 10.5, 22, 17.5, 20, 10, {0, 1, 2}, {0, 1, 2, 3, 4, 4, 5, 6, 7}},
      {"8 rows at y 11.5: one shorter", 3, 8, 20, 11.5, 22, 18.5, 20, 12, {0, 1, 2}, {0, 1, 2, 4, 5, 6, 7}},
      {"3 rows grown to 5, upside down", 2, 3, 20, 34, 21, 30, 20, 30, {0, 1}, {2, 2, 1, 0, 0}},
      {"8 rows at y 10.5, upside down", 3, 8, 20, 17.5, 22, 10.5, 20, 10, {0, 1, 2}, {7, 6, 5, 4, 4, 3, 2, 1, 0}},
      {"3 columns grown to 5, mirrored", 3, 2, 24, 30, 20, 31, 20, 30, {2, 2, 1, 0, 0}, {0, 1}},
      {"5 columns shrunk to 3, mirrored", 5, 2, 22, 30, 20, 31, 20, 30, {4, 2, 0}, {0, 1}},
      {"8 columns at x 27.5 to 20.5, mirrored", 8, 2, 27.5, 30, 20.5, 31, 20, 30, {7, 6, 5, 4, 4, 3, 2, 1, 0}, {0, 1}},
      {"2 by 2 grown to 3 by 3", 2, 2, 20, 30, 22, 32, 20, 30, {0, 1, 1}, {0, 1, 1}},
      {"6 by 6 shrunk to 4 by 4, both reversed", 6, 6, 23, 33, 20, 30, 20, 30, {5, 3, 2, 0}, {5, 3, 2, 0}},
      {"3 rows grown to 5, cut off by the top edge", 2, 3, 20, -2, 21, 2, 20, -2, {0, 1}, {0, 0, 1, 2, 2}},
      {"64 columns a column wider, 3 rows at y 10.5", 64, 3, 0, 10.5, 64, 14.5, 0, 10,
       joined(from_to(0, 32), from_to(32, 63)), {0, 0, 1, 2, 2}},
  };
  // Source pixel (column c, row r) says where it came from.
  auto source_pixel = [](int c, int r) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(c) << 8; };
  auto describe = [&](uint32_t p) {
    if (p == kBlue) return std::string("the page");
    return "row " + std::to_string((p >> 16) & 0xFF) + " column " + std::to_string((p >> 8) & 0xFF);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageHandle src = new_image(c.src_w, c.src_h, 32);
    auto& spx = detail::image_by_handle(src)->px;
    for (int r = 0; r < c.src_h; ++r)
      for (int col = 0; col < c.src_w; ++col) spx[static_cast<size_t>(r) * c.src_w + col] = source_pixel(col, r);
    fill_page(kBlue);
    put_image(c.x1, c.y1, c.x2, c.y2, src);
    const int w = static_cast<int>(c.columns.size()), h = static_cast<int>(c.rows.size());
    // The rectangle and a border of two pixels around it.
    int wrong = 0;
    std::string first;
    for (int y = std::max(c.top - 2, 0); y < c.top + h + 2; ++y)
      for (int x = std::max(c.left - 2, 0); x < c.left + w + 2; ++x) {
        const bool inside = x >= c.left && x < c.left + w && y >= c.top && y < c.top + h;
        const uint32_t want = inside ? source_pixel(c.columns[x - c.left], c.rows[y - c.top]) : kBlue;
        if (pixel(x, y) != want && wrong++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " + describe(pixel(x, y)) +
                  " instead of " + describe(want);
      }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    free_image(src);
  }
}

TEST_F(Screen, PutImageOfAPageOntoItselfReadsTheOldPixels) {
  fill_page(kBlue);
  set_pixel(0, 0, kRed);
  put_image(1, 0, 320, 199, 0);  // page 0 shifted right by one, drawn on page 0
  EXPECT_EQ(pixel(0, 0), kRed);
  EXPECT_EQ(pixel(1, 0), kRed);
  EXPECT_EQ(pixel(2, 0), kBlue);
}

TEST_F(Screen, PutImageOfABadSourceIsError258) {
  put_image(0, 0, 1, 1, -1);
  EXPECT_EQ(pending_error(), 258);
  clear_pending_error();
  ImageHandle im = new_image(2, 2, 32);
  free_image(im);
  put_image(0, 0, 1, 1, im);
  EXPECT_EQ(pending_error(), 258);
}

TEST_F(Screen, WhileAnErrorIsPendingOnlyPutImageDraws) {
  ImageHandle red = solid(4, 4, kRed);
  fill_page(kBlue);
  const uint64_t frames = b.frame_count;
  raise_runtime_error(53);
  put_image(0, 0, 3, 3, red);
  EXPECT_EQ(pixel(0, 0), kRed);
  set_pixel(10, 10, kGreen);
  EXPECT_EQ(pixel(10, 10), kBlue);
  clear_screen();
  EXPECT_EQ(pixel(20, 20), kBlue);
  EXPECT_EQ(new_image(2, 2, 32), 0);
  EXPECT_EQ(image_width(red), 0);
  EXPECT_EQ(image_height(red), 0);
  EXPECT_EQ(copy_image(red), 0);
  free_image(red);
  display_frame();
  set_window_title("nope");
  set_window_icon(red);
  copy_page(0, 1);
  EXPECT_EQ(b.frame_count, frames);
  EXPECT_EQ(b.title, "Untitled");
  EXPECT_FALSE(b.icon_set);
  EXPECT_EQ(make_rgb32(1, 2, 3), 0xFF010203u);  // a value, not a drawing
  EXPECT_EQ(pending_error(), 53);
  clear_pending_error();
  EXPECT_EQ(image_width(red), 4);  // not freed while the error was pending
}

// --- images and handles ------------------------------------------------------------------

TEST_F(Screen, ReleasedHandlesComeBackMostRecentFirst) {
  ImageHandle a = new_image(1, 1, 32), c = new_image(2, 2, 32), d = new_image(3, 3, 32);
  EXPECT_LT(a, -1);
  EXPECT_NE(a, c);
  EXPECT_NE(c, d);
  free_image(a);
  free_image(d);
  EXPECT_EQ(new_image(5, 5, 32), d);
  EXPECT_EQ(copy_image(c), a);
  const ImageHandle fresh = new_image(1, 1, 32);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, c);
  EXPECT_NE(fresh, d);
  EXPECT_EQ(image_width(d), 5);
  EXPECT_EQ(image_width(a), 2);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Screen, FreeImageErrors) {
  struct Case {
    ImageHandle handle;
    int error;
  };
  ImageHandle gone = new_image(1, 1, 32);
  free_image(gone);
  const Case cases[] = {{gone, 258}, {-1, 258}, {-12345, 258}, {0, 5}, {1, 5}, {-2147483647 - 1, 258}};
  for (const Case& c : cases) {
    free_image(c.handle);
    EXPECT_EQ(pending_error(), c.error) << c.handle;
    clear_pending_error();
  }
}

TEST_F(Screen, WidthHeightAndCopiesOfImagesAndPages) {
  ImageHandle im = new_image(7, 3, 32);
  EXPECT_EQ(image_width(im), 7);
  EXPECT_EQ(image_height(im), 3);
  EXPECT_EQ(image_width(0), 320);
  EXPECT_EQ(image_height(0), 200);
  EXPECT_EQ(image_width(1), 320);  // naming page 1 makes it
  for (ImageHandle bad : {ImageHandle{-1}, ImageHandle{-999}}) {
    EXPECT_EQ(image_width(bad), 0);
    EXPECT_EQ(pending_error(), 258);
    clear_pending_error();
    EXPECT_EQ(image_height(bad), 0);
    EXPECT_EQ(pending_error(), 258);
    clear_pending_error();
    EXPECT_EQ(copy_image(bad), -1);
    EXPECT_EQ(pending_error(), 258);
    clear_pending_error();
  }
  // A copy of page 0 holds its pixels and does not follow later drawing.
  set_pixel(5, 6, kGreen);
  ImageHandle copy = copy_image(0);
  set_pixel(5, 6, kRed);
  EXPECT_EQ(image_width(copy), 320);
  EXPECT_EQ(detail::image_by_handle(copy)->px[6 * 320 + 5], kGreen);
}

TEST_F(Screen, NewImageIsBlankAndRejectsWhatItCannotMake) {
  ImageHandle im = new_image(3, 2, 32);
  for (uint32_t p : detail::image_by_handle(im)->px) EXPECT_EQ(p, 0u);
  const int bad[][3] = {{0, 5, 32}, {5, 0, 32}, {-1, 5, 32}, {5, 5, 8}, {5, 5, 0}, {100000, 100000, 32}};
  for (auto [w, h, depth] : bad) {
    EXPECT_EQ(new_image(w, h, depth), -1);
    EXPECT_EQ(pending_error(), 5) << w << "x" << h << "x" << depth;
    clear_pending_error();
  }
}

TEST_F(Screen, SetScreenMakesPagesBlankAndShareThePictureOfTheImage) {
  // Page 0 is the image itself.
  set_pixel(1, 1, kRed);
  EXPECT_EQ(detail::image_by_handle(screen)->px[1 * 320 + 1], kRed);
  // Page 1 is made on first naming, blank, with the screen's size.
  set_screen(1, 1);
  EXPECT_EQ(image_width(1), 320);
  EXPECT_EQ(image_height(1), 200);
  for (uint32_t p : detail::drawing_page().px) ASSERT_EQ(p, 0u);
  set_pixel(2, 2, kGreen);
  set_screen(0, 1);
  EXPECT_EQ(pixel(2, 2), 0u);
  EXPECT_EQ(page_pixel(1, 2, 2), kGreen);
  // A far page number makes just that page.
  set_screen(1000000, 0);
  EXPECT_EQ(image_width(1000000), 320);
  EXPECT_EQ(pending_error(), 0);
  // Another image as the screen: its pages start again from page 0 alone.
  ImageHandle other = solid(16, 8, kBlue);
  set_screen(other);
  EXPECT_EQ(image_width(0), 16);
  EXPECT_EQ(image_width(1), 16);
  EXPECT_EQ(page_pixel(1, 0, 0), 0u);
}

TEST_F(Screen, SetScreenErrors) {
  for (auto [d, s] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{-5, -5}}) {
    set_screen(d, s);
    EXPECT_EQ(pending_error(), 5);
    clear_pending_error();
  }
  ImageHandle gone = new_image(4, 4, 32);
  free_image(gone);
  for (ImageHandle bad : {ImageHandle{-1}, gone, ImageHandle{0}, ImageHandle{3}}) {
    set_screen(bad);
    EXPECT_EQ(pending_error(), 258) << bad;
    clear_pending_error();
  }
  EXPECT_EQ(image_width(0), 320);  // the screen stayed
}

TEST_F(Screen, FreeingTheScreenImageKeepsThePage) {
  set_pixel(3, 3, kRed);
  free_image(screen);
  EXPECT_EQ(pending_error(), 0);
  EXPECT_EQ(pixel(3, 3), kRed);
  ImageHandle reused = solid(2, 2, kGreen);
  EXPECT_EQ(reused, screen);
  EXPECT_EQ(pixel(3, 3), kRed);
  EXPECT_EQ(image_width(0), 320);
}

TEST_F(Screen, FreeImagesExceptScreenReleasesEveryOtherImage) {
  ImageHandle a = new_image(1, 1, 32), c = new_image(1, 1, 32);
  set_screen(1, 1);
  free_images_except_screen();
  EXPECT_EQ(image_width(screen), 320);
  EXPECT_EQ(image_width(1), 320);
  for (ImageHandle h : {a, c}) {
    free_image(h);
    EXPECT_EQ(pending_error(), 258);
    clear_pending_error();
  }
}

TEST_F(Screen, CopyPageCopiesEveryPixel) {
  fill_page(kRed);
  set_pixel(7, 7, kGreen);
  copy_page(0, 2);
  EXPECT_EQ(page_pixel(2, 0, 0), kRed);
  EXPECT_EQ(page_pixel(2, 7, 7), kGreen);
  EXPECT_EQ(page_pixel(2, 319, 199), kRed);
  copy_page(0, 0);
  EXPECT_EQ(pending_error(), 0);
  copy_page(-1, 0);
  EXPECT_EQ(pending_error(), 5);
}

TEST_F(Screen, ClearScreenFillsOpaqueBlack) {
  fill_page(kRed);
  clear_screen();
  EXPECT_EQ(pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(pixel(319, 199), 0xFF000000u);
}

TEST_F(Screen, SetPixelRoundsAndIgnoresOutside) {
  fill_page(kBlue);
  set_pixel(2.5f, 3.5f, kRed);  // (2, 4)
  EXPECT_EQ(pixel(2, 4), kRed);
  set_pixel(-0.4f, 0.4f, kGreen);  // (0, 0)
  EXPECT_EQ(pixel(0, 0), kGreen);
  for (auto [x, y] : {std::pair{-0.6f, 0.f}, std::pair{319.5f, 0.f}, std::pair{0.f, 199.6f},
                      std::pair{1e30f, 1.f}, std::pair{NAN, 1.f}}) {
    set_pixel(x, y, kRed);
  }
  EXPECT_EQ(pixel(319, 0), kBlue);
  EXPECT_EQ(pixel(0, 199), kBlue);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Screen, MakeRgb32ClampsEachPart) {
  EXPECT_EQ(make_rgb32(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(make_rgb32(255, 128, 1), 0xFFFF8001u);
  EXPECT_EQ(make_rgb32(-5, 300, 256), 0xFF00FFFFu);
  EXPECT_EQ(make_rgb32(191, 191, 191), 0xFFBFBFBFu);
}

// --- the text screen at program start ------------------------------------------------------

TEST(TextScreen, ProgramStartsOnATextScreenThatRefusesPixels) {
  HeadlessBackend b;
  install_backend(b);
  EXPECT_EQ(image_width(0), 640);
  EXPECT_EQ(image_height(0), 400);
  set_pixel(1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(pending_error(), 5);
  clear_pending_error();
  EXPECT_EQ(load_image(KX_SOURCE_DIR "/CMakeLists.txt"), -1);
  EXPECT_EQ(pending_error(), 5);
  clear_pending_error();
  const uint64_t before = b.frame_count;
  display_frame();
  ASSERT_EQ(b.frame_count, before + 1);
  EXPECT_EQ(b.frames.back().w, 640);
  EXPECT_EQ(b.frames.back().pixel(100, 100), 0xFF000000u);
}

// --- presentation ------------------------------------------------------------------------

TEST_F(Screen, DisplayFramePresentsTheShownPageOnceAndStopsAutomaticFrames) {
  set_screen(0, 1);
  set_pixel(4, 4, kRed);  // on page 0, not shown
  set_screen(1, 1);
  set_pixel(5, 5, kGreen);
  set_screen(0, 1);
  const uint64_t before = b.frame_count;
  display_frame();
  EXPECT_EQ(b.frame_count, before + 1);
  const CapturedFrame& f = b.frames.back();
  EXPECT_EQ(f.w, 320);
  EXPECT_EQ(f.h, 200);
  EXPECT_EQ(f.pixel(5, 5), kGreen);
  EXPECT_EQ(f.pixel(4, 4), 0u);
  // Automatic presentation is off now: time passes, operations run, no frame.
  for (int i = 0; i < 100; ++i) {
    b.now_ms += 10;
    set_pixel(1, 1, kRed);
  }
  EXPECT_EQ(b.frame_count, before + 1);
}

TEST_F(Screen, AutomaticPresentationRunsAboutEvery32Ms) {
  b.keep_frames = 100;
  const size_t start = b.frames.size();
  for (int t = 0; t < 320; ++t) {
    b.now_ms += 1;
    set_pixel(0, 0, kRed);
  }
  const size_t n = b.frames.size() - start;
  EXPECT_GE(n, 9u);
  EXPECT_LE(n, 11u);
  for (size_t i = start + 1; i < b.frames.size(); ++i) {
    const double gap = b.frames[i].at_ms - b.frames[i - 1].at_ms;
    EXPECT_GE(gap, 32);
    EXPECT_LE(gap, 33);
  }
  // Off after display_frame, which presents one frame even when an automatic one is due;
  // on again after auto_display_on.
  b.now_ms += 40;
  const uint64_t due = b.frame_count;
  display_frame();
  EXPECT_EQ(b.frame_count, due + 1);
  const uint64_t after = b.frame_count;
  b.now_ms += 100;
  set_pixel(0, 0, kRed);
  EXPECT_EQ(b.frame_count, after);
  auto_display_on();
  b.now_ms += 40;
  set_pixel(0, 0, kRed);
  EXPECT_EQ(b.frame_count, after + 1);
}

TEST_F(Screen, WindowOperationsReachTheBackend) {
  set_window_title("Korvanthex");
  EXPECT_EQ(b.title, "Korvanthex");
  set_full_screen(2);
  EXPECT_EQ(b.full_screen_mode, 2);
  hide_mouse_pointer();
  EXPECT_TRUE(b.pointer_hidden);
  set_window_icon();
  EXPECT_TRUE(b.icon_set);
  EXPECT_TRUE(b.icon_builtin);
  set_window_icon(solid(32, 16, kRed));
  EXPECT_FALSE(b.icon_builtin);
  EXPECT_EQ(b.icon_w, 32);
  EXPECT_EQ(b.icon_h, 16);
  ImageHandle gone = new_image(2, 2, 32);
  free_image(gone);
  for (ImageHandle bad : {ImageHandle{-1}, gone}) {
    set_window_icon(bad);
    EXPECT_EQ(pending_error(), 258);
    clear_pending_error();
  }
  EXPECT_EQ(b.icon_w, 32);
}

// --- load_image ----------------------------------------------------------------------------

using testing::bmp_file;

class LoadImage : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    char tmpl[] = "/tmp/kx_images_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The 3x2 test picture: red, green, blue / white, black, half-transparent grey.
  static std::vector<uint32_t> picture() {
    return {kRed, kGreen, kBlue, 0xFFFFFFFFu, 0xFF000000u, 0x80808080u};
  }
  static std::vector<uint8_t> png() {
    std::vector<unsigned char> rgba;
    for (uint32_t p : picture())
      rgba.insert(rgba.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
    std::vector<unsigned char> out;
    EXPECT_EQ(lodepng::encode(out, rgba, 3, 2), 0u);
    return out;
  }
  // 24-bit bottom-up BMP, rows padded to 4 bytes; alpha is not stored.
  static std::vector<uint8_t> bmp(bool honest_length = true) {
    const int w = 3, h = 2, stride = 12;
    std::vector<uint8_t> b = bmp_file(w, h, 24, {});
    if (!honest_length) b[2] = static_cast<uint8_t>(b[2] + 1);
    const auto pic = picture();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = pic[static_cast<size_t>(y) * w + x];
        const size_t at = 54 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
        b[at] = static_cast<uint8_t>(p);
        b[at + 1] = static_cast<uint8_t>(p >> 8);
        b[at + 2] = static_cast<uint8_t>(p >> 16);
      }
    return b;
  }
  // A 16x8 JPEG: left half red, right half blue.
  static std::vector<uint8_t> jpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[16 * 3];
    for (int x = 0; x < 16; ++x) {
      row[x * 3] = x < 8 ? 255 : 0;
      row[x * 3 + 1] = 0;
      row[x * 3 + 2] = x < 8 ? 0 : 255;
    }
    while (c.next_scanline < c.image_height) {
      JSAMPROW r = row;
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
  }
  // Binary PNM: a format only the general decoder reads.
  static std::vector<uint8_t> pnm() {
    std::string head = "P6\n3 2\n255\n";
    std::vector<uint8_t> b(head.begin(), head.end());
    for (uint32_t p : picture())
      b.insert(b.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    return b;
  }
  std::vector<uint32_t> pixels_of(ImageHandle h) { return detail::image_by_handle(h)->px; }

  fs::path dir;
};

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 255), y = static_cast<int>((b >> shift) & 255);
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

TEST_F(LoadImage, EveryFormatByItsContent) {
  auto opaque = picture();
  opaque[5] |= 0xFF000000u;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"PNG", png(), picture()},            // alpha kept
      {"BMP", bmp(), opaque},
      {"BMPLEN", bmp(false), opaque},       // "BM" with another length: the general decoder
      {"PNM", pnm(), opaque},
      {"pic.bmp", png(), picture()},        // the name says nothing
      {"pic.png", bmp(), opaque},
  };
  for (const Case& c : cases) {
    const ImageHandle h = load_image(write(c.name, c.bytes));
    ASSERT_LT(h, -1) << c.name;
    EXPECT_EQ(image_width(h), 3) << c.name;
    EXPECT_EQ(image_height(h), 2) << c.name;
    EXPECT_EQ(pixels_of(h), c.expected) << c.name;
  }
  const ImageHandle j = load_image(write("KXJPEG", jpeg()));
  ASSERT_LT(j, -1);
  EXPECT_EQ(image_width(j), 16);
  EXPECT_EQ(image_height(j), 8);
  const auto px = pixels_of(j);
  EXPECT_TRUE(near(px[2 * 16 + 1], kRed, 24)) << std::hex << px[2 * 16 + 1];
  EXPECT_TRUE(near(px[5 * 16 + 14], kBlue, 24)) << std::hex << px[5 * 16 + 14];
  EXPECT_EQ(px[0] >> 24, 255u);
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(LoadImage, LoadedPicturesDrawLikeAnyOther) {
  const ImageHandle h = load_image(write("P", png()));
  fill_page(kBlue);
  put_image(10, 10, 12, 11, h);
  EXPECT_EQ(pixel(10, 10), kRed);
  EXPECT_EQ(pixel(12, 10), kBlue);  // blue from the picture
  EXPECT_EQ(pixel(11, 11), 0xFF000000u);
  EXPECT_TRUE(near(pixel(12, 11), 0xFF4040BFu, 1)) << std::hex << pixel(12, 11);
}

TEST_F(LoadImage, FailuresGiveMinusOneWithoutAnError) {
  const auto p = png(), j = jpeg(), m = bmp();
  fs::create_directory(dir / "FOLDER");
  const std::string cases[] = {
      "",
      (dir / "MISSING").string(),
      (dir / "FOLDER").string(),
      write("EMPTY", {}),
      write("GARBAGE", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'}),
      write("ONEBYTE", {0x89}),
      write("PNGHEAD", std::vector<uint8_t>(p.begin(), p.begin() + 8)),
      write("PNGCUT", std::vector<uint8_t>(p.begin(), p.begin() + 30)),
      write("JPEGHEAD", {255, 216}),
      write("JPEGCUT", std::vector<uint8_t>(j.begin(), j.begin() + 20)),
      write("BMPCUT", std::vector<uint8_t>(m.begin(), m.begin() + 30)),
      write("BMHEAD", {'B', 'M', 6, 0, 0, 0}),
  };
  for (const std::string& path : cases) {
    EXPECT_EQ(load_image(path), -1) << path;
    EXPECT_EQ(pending_error(), 0) << path;
  }
}

TEST_F(LoadImage, DamagedPicturesNeverCrash) {
  // Every cut and a run of flipped bytes: the result is -1 or a whole picture.
  const std::vector<std::vector<uint8_t>> sources = {png(), jpeg(), bmp(), pnm()};
  int n = 0;
  for (const auto& src : sources) {
    for (size_t cut = 0; cut < src.size(); cut += 3) {
      const ImageHandle h = load_image(write("CUT" + std::to_string(n++), std::vector<uint8_t>(src.begin(), src.begin() + cut)));
      if (h != -1) {
        EXPECT_GT(image_width(h) * image_height(h), 0);
        free_image(h);
      }
    }
    for (size_t at = 0; at < src.size(); at += 5) {
      auto bad = src;
      bad[at] ^= 0x5A;
      const ImageHandle h = load_image(write("FLIP" + std::to_string(n++), bad));
      if (h != -1) {
        EXPECT_GT(image_width(h) * image_height(h), 0);
        free_image(h);
      }
    }
  }
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(LoadImage, SixteenBitPnmDecodesToItsOwnPixels) {
  // Samples above 255 make a 16-bit PNM, which the general decoder once widened to four
  // channels as if it were 8-bit and then read past the end of its result. Each sample
  // here has equal high and low bytes, so either byte order reads the same.
  struct Case {
    const char* name;
    std::string head;
    std::vector<uint8_t> samples;  // one byte per sample, stored twice
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"P6", "P6\n3 2\n65535\n",
       {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF, 0x00, 0x11},
       {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFFFF0011u}},
      {"P5", "P5\n3 2\n1000\n",
       {0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
       {0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF404040u, 0xFF505050u, 0xFF606060u}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(c.head.begin(), c.head.end());
    for (uint8_t s : c.samples) b.insert(b.end(), {s, s});
    const ImageHandle h = load_image(write(c.name, b));
    ASSERT_LT(h, -1) << c.name;
    EXPECT_EQ(image_width(h), 3) << c.name;
    EXPECT_EQ(image_height(h), 2) << c.name;
    EXPECT_EQ(pixels_of(h), c.expected) << c.name;
  }
  EXPECT_EQ(pending_error(), 0);
}

// Pictures made to a size: a 1-bit grey PNG and a 1-bit BMP of black pixels, and the
// header alone of a GIF.
std::vector<uint8_t> black_png(unsigned w, unsigned h) {
  std::vector<unsigned char> bits(static_cast<size_t>((w + 7) / 8) * h, 0);
  std::vector<unsigned char> out;
  EXPECT_EQ(lodepng::encode(out, bits, w, h, LCT_GREY, 1), 0u);
  return out;
}

std::vector<uint8_t> black_bmp(uint32_t w, uint32_t h) { return bmp_file(w, h, 1, {0, 0x00FFFFFFu}); }

// Logical screen and one image of w by h, no colour table, and an empty LZW stream:
// 25 bytes.
std::vector<uint8_t> gif_header(uint16_t w, uint16_t h) {
  auto lo = [](uint16_t v) { return static_cast<uint8_t>(v); };
  auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  return {'G', 'I', 'F', '8', '9', 'a', lo(w), hi(w), lo(h), hi(h), 0, 0, 0,
          0x2C, 0, 0, 0, 0, lo(w), hi(w), lo(h), hi(h), 0, 2, 0};
}

// A picture whose header claims more than 4096 by 4096 pixels is refused before anything
// is decoded, whatever its format; one of exactly that many still loads.
TEST_F(LoadImage, PicturesBeyond4096By4096AreRefusedByTheirHeader) {
  std::vector<uint8_t> big_jpeg = jpeg();
  const uint8_t sof[] = {0xFF, 0xC0};
  const auto at = std::search(big_jpeg.begin(), big_jpeg.end(), std::begin(sof), std::end(sof));
  ASSERT_NE(at, big_jpeg.end());
  const size_t f = static_cast<size_t>(at - big_jpeg.begin()) + 5;  // height, then width
  big_jpeg[f] = 0x10;
  big_jpeg[f + 1] = 0x00;
  big_jpeg[f + 2] = 0x10;
  big_jpeg[f + 3] = 0x01;
  const std::string pnm_head = "P5\n4097 4096\n255\n";
  std::vector<uint8_t> big_pnm(pnm_head.begin(), pnm_head.end());
  big_pnm.resize(big_pnm.size() + 4096, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"PNG 4097x4096", black_png(4097, 4096)},
      {"PNG 8193x2048", black_png(8193, 2048)},
      {"BMP 4097x4096", black_bmp(4097, 4096)},
      {"JPEG 4097x4096", big_jpeg},
      {"GIF 16386x2050", gif_header(16386, 2050)},
      {"PNM 4097x4096", big_pnm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_image(write("BIG", c.bytes)), -1) << c.name;
    EXPECT_EQ(pending_error(), 0) << c.name;
  }
  const ImageHandle cap = load_image(write("CAP", black_png(4096, 4096)));
  ASSERT_LT(cap, -1);
  EXPECT_EQ(image_width(cap), 4096);
  EXPECT_EQ(image_height(cap), 4096);
  EXPECT_EQ(detail::image_by_handle(cap)->px.back(), 0xFF000000u);
  free_image(cap);
}

TEST_F(LoadImage, BackslashesSeparateFolders) {
  fs::create_directory(dir / "DATA");
  write("DATA/KXLOGO", png());
  const std::string path = dir.string() + "\\DATA\\KXLOGO";
  const ImageHandle h = load_image(path);
  EXPECT_LT(h, -1);
  EXPECT_EQ(image_width(h), 3);
}

}  // namespace
}  // namespace kx
