// The sprite library: slot numbers, the corner rule in 32-bit floats, the scale rules,
// drawing on the shown page over the clean page, and its error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"
#include "tests/support/game_folder.h"
#include "tests/support/reports.h"
#include "tests/support/frames.h"
#include "tests/support/run_headless.h"

namespace kx {
namespace {

using testing::report_lines;
using testing::TempFolder;

// Serves as an out-of-range slot number, as a keep flag that must not count as zero, and as the
// marker for scale cases that skip sprite_change_scale.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Pictures written with 0xFF0000 by testing::write_bmp are expected to show as this value in
// presented frames, so the red checks below compare against it directly.
constexpr uint32_t kRed = 0xFFFF0000u;

// Builds one expected report per listed line, in order, so a comparison checks both how many
// reports came and their order; error 9 with {21} gives the single string "Unhandled Error #9
// Line: 21 (in SPRLIB)".
std::vector<std::string> sprlib_reports(int error, std::vector<unsigned> lines) {
  std::vector<std::string> out;
  for (unsigned l : lines)
    out.push_back("Unhandled Error #" + std::to_string(error) + " Line: " + std::to_string(l) + " (in SPRLIB)");
  return out;
}

// Runs `body` as a program with the game's screen: 320 by 200, pages 0 (drawing) and 1 (shown).
int run_with_screen(HeadlessBackend& b, const std::function<void()>& body,
                    Ending expected = Ending::routine_returns) {
  // The screen must exist before sprite_lib_init runs, and the body runs only after both, so each
  // test starts with pages 0 and 1 in place.
  return run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    sprite_lib_init();
    body();
  }, expected);
}

// Whether the last presented frame shows `colour` at (x, y).
bool shows(const HeadlessBackend& b, int x, int y, uint32_t colour) {
  // Returns false when nothing was presented, so a test that never reached display_frame fails
  // instead of reading an empty frame.
  return !b.frames.empty() && b.frames.back().pixel(x, y) == colour;
}

// A picture of the given size held by `slot`.
void give_picture(float slot, int w, int h) {
  // The source picture is freed right after the copy into the slot, so the slot must hold a
  // picture of its own; later checks of image_width on a slot's handle rely on this.
  const ImageHandle pic = new_image(w, h, 32);
  sprite_from_image(slot, pic);
  free_image(pic);
}

// Traces: 2.5 ties to 2, 3.5 to 4 and -0.5 to 0; 63.5 ties to 64, which is outside slots 0 to 63
// and so gives error 9, as do NaN, infinity and numbers far out of range.
TEST(SpriteSlots, NumbersRoundToTheNearestSlotTiesToEven) {
  struct Case {
    float number;
    int slot;  // -1: error 9
  };
  const std::vector<Case> cases = {
      {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {63.4f, 63}, {63.5f, -1}, {-0.6f, -1}, {64.0f, -1}, {kNaN, -1},
      {std::numeric_limits<float>::infinity(), -1}, {-3e9f, -1}};
  for (const Case& c : cases) {
    HeadlessBackend b;
    // Answering yes at each report lets the program continue, so all four reports of a bad slot
    // are collected.
    b.default_answer = DialogAnswer::yes;
    std::array<SpriteSlot, kSpriteSlotCount> after{};
    run_with_screen(b, [&] {
      sprite_place(c.number, 7, 9);
      after = sprite_slots;
    });
    SCOPED_TRACE(c.number);
    for (int i = 0; i < kSpriteSlotCount; ++i) {
      if (i == c.slot) {
        EXPECT_EQ(after[i].x1, 7.0f);
        EXPECT_EQ(after[i].y1, 9.0f);
      } else {
        // Every other slot must still equal a default SpriteSlot, so a bad number writes nowhere,
        // not even into slot 0.
        EXPECT_EQ(after[i], SpriteSlot{}) << "slot " << i;
      }
    }
    // sprite_place reports error 9 once for each of its four steps that names the slot; a good
    // number reports nothing.
    if (c.slot < 0)
      EXPECT_EQ(report_lines(b), sprlib_reports(9, {56, 57, 58, 59}));
    else
      EXPECT_TRUE(b.reports.empty());
  }
}

TEST(SpriteCorners, FollowThePictureAndRoundInSinglePrecisionAfterEveryOperation) {
  HeadlessBackend b;
  run_with_screen(b, [&] {
    give_picture(2, 32, 16);
    sprite_place(2, 10, 20);
    // The far corner is x1 + width * scale / 100 - 1: 10 + 32 - 1 = 41 and 20 + 16 - 1 = 35.
    EXPECT_EQ(sprite_slots[2].x2, 41.0f);
    EXPECT_EQ(sprite_slots[2].y2, 35.0f);
    // A move shifts both corners of an axis by the same delta, so x2 goes from 41 to 41.5 and y
    // stays unchanged.
    sprite_move(2, 0.5f, 0);
    EXPECT_EQ(sprite_slots[2].x1, 10.5f);
    EXPECT_EQ(sprite_slots[2].x2, 41.5f);
    EXPECT_EQ(sprite_slots[2].y1, 20.0f);
    EXPECT_EQ(sprite_slots[2].y2, 35.0f);
    EXPECT_EQ(sprite_x(2), 10.5f);
    EXPECT_EQ(sprite_y(2), 20.0f);
    // The alternative getters must agree with the plain ones on the same slot.
    EXPECT_EQ(sprite_x_alt(2), sprite_x(2));
    EXPECT_EQ(sprite_y_alt(2), sprite_y(2));

    // Scale 50 of a 31-pixel width: 0.5 * 31 = 15.5. At x1 = 2^24 the sum 16777231.5 rounds
    // to 16777232 and 16777232 - 1 ties back to 16777232; one rounding at the end (double
    // or extended precision) would give 16777230.
    give_picture(3, 31, 10);
    sprite_set_scale(3, 50, 100);
    sprite_place(3, 3, 0);
    // 3 + 15.5 - 1 = 17.5, which is exact in single precision.
    EXPECT_EQ(sprite_slots[3].x2, 17.5f);
    sprite_place(3, 16777216.0f, 0);
    EXPECT_EQ(sprite_slots[3].x2, 16777232.0f);
    // Scale 100 on the height: 0 + 10 - 1 = 9.
    EXPECT_EQ(sprite_slots[3].y2, 9.0f);
    // The getters return the percentages as stored, not a fraction.
    EXPECT_EQ(sprite_get_scale_x(3), 50.0f);
    EXPECT_EQ(sprite_get_scale_y(3), 100.0f);
  });
  EXPECT_TRUE(b.reports.empty());
}

TEST(SpriteScales, ZeroRuleAndZeroCrossings) {
  struct Case {
    const char* what;
    float start_x, start_y;  // set with sprite_set_scale
    float dsx, dsy;          // then sprite_change_scale, unless both are NaN
    float want_x, want_y;
  };
  // Traces: set (0, 0) stores -1, -1; 50 - 50 lands on 0 from above and becomes -1; -50 + 50 lands
  // on 0 from below and becomes 1; 50 - 25 and 50 + 25 do not reach 0 and stay 25 and 75.
  const std::vector<Case> cases = {
      {"set (0, 0) stores -1, -1", 0, 0, kNaN, kNaN, -1, -1},
      {"y from 50 by -50 steps past 0 downwards", 100, 50, 0, -50, 100, -1},
      {"x from -50 by 50 steps past 0 upwards", -50, 100, 50, 0, 1, 100},
      {"both land on 0", 20, -20, -20, 20, -1, 1},
      {"a change that does not reach 0", 50, 50, -25, 25, 25, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    run_with_screen(b, [&] {
      give_picture(4, 32, 16);
      sprite_place(4, 10, 20);
      sprite_set_scale(4, c.start_x, c.start_y);
      // Both deltas NaN mark a case that only calls sprite_set_scale.
      if (!std::isnan(c.dsx)) sprite_change_scale(4, c.dsx, c.dsy);
      EXPECT_EQ(sprite_get_scale_x(4), c.want_x);
      EXPECT_EQ(sprite_get_scale_y(4), c.want_y);
    });
    // The zero rule never reports an error.
    EXPECT_TRUE(b.reports.empty());
  }
  // Scale -1 puts the right edge left of x1: (-0.01 * 32 + 10) - 1.
  HeadlessBackend b;
  run_with_screen(b, [&] {
    give_picture(4, 32, 16);
    sprite_place(4, 10, 20);
    sprite_set_scale(4, 0, 0);
    // With scale -1 the width term is 32 * -0.01 = -0.32, so 10 - 0.32 - 1 = 8.68, and 20 - 0.16 -
    // 1 = 18.84; EXPECT_FLOAT_EQ is used because 0.01 is not exact in binary.
    EXPECT_FLOAT_EQ(sprite_slots[4].x2, 8.68f);
    EXPECT_FLOAT_EQ(sprite_slots[4].y2, 18.84f);
    EXPECT_LT(sprite_slots[4].x2, sprite_slots[4].x1);
    // A scale of 0 changed by 0 stays 0 (only set_scale's zero rule avoids it).
    sprite_slots[5].scale_x = 0;
    sprite_change_scale(5, 0, 0);
    EXPECT_EQ(sprite_slots[5].scale_x, 0.0f);
  });
}

TEST(SpriteDraw, EmptySlotMeasuresAndDrawsPageZero) {
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  run_with_screen(b, [&] {
    set_pixel(5, 5, kRed);  // page 0, the drawing page
    // A never-loaded slot measures page 0 without an error, but its scales are still 0:
    // the corner rule puts both far corners 1 left of and above the origin.
    sprite_place(8, 0, 0);
    // 0 + 320 * 0 - 1 = -1, and likewise on y.
    EXPECT_EQ(sprite_slots[8].x2, -1.0f);
    EXPECT_EQ(sprite_slots[8].y2, -1.0f);
    EXPECT_EQ(sprite_slots[8].image, 0);
    // A copy from a bad slot leaves image 0 at 100 percent: the whole screen.
    sprite_copy(64, 9);
    EXPECT_EQ(sprite_slots[9].image, 0);
    sprite_place(9, 0, 0);
    // 0 + 320 - 1 = 319 and 0 + 200 - 1 = 199.
    EXPECT_EQ(sprite_slots[9].x2, 319.0f);
    EXPECT_EQ(sprite_slots[9].y2, 199.0f);
    // Drawing image 0 (page 0) onto the shown page carries the red pixel set on page 0 into the
    // frame.
    sprite_draw(9, 1);
    display_frame();
  });
  // Only the bad copy reports; slot 9 is in range for the place and draw that follow.
  EXPECT_EQ(report_lines(b), sprlib_reports(9, {21}));
  EXPECT_TRUE(shows(b, 5, 5, kRed));
}

// A bad slot read by a draw stands for slot 0: draw uses slot 0's rectangle; draw_at measures
// the picture as 0 by 0 while error 9 is pending, so it lands in (x - 1, y - 1)-(x, y).
TEST(SpriteDraw, ABadSlotDrawsSlotZero) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    int x0, y0, x1, y1;  // the red rectangle shown, inclusive
    unsigned line;
  };
  // Slot 0 at (10, 20) with a 32 by 16 picture covers 10..41 and 20..35; draw_at with a 0 by 0
  // measure gives 100 + 0 - 1 = 99 as the near corner, a 2 by 2 block from (99, 49) to (100, 50).
  const std::vector<Case> cases = {
      {"sprite_draw", [] { sprite_draw(64, 1); }, 10, 20, 41, 35, 40},
      {"sprite_draw_at", [] { sprite_draw_at(-3, 100, 50, 1); }, 99, 49, 100, 50, 46},
  };
  TempFolder dir(false);
  const std::string red = dir / "RED";
  // Every pixel of the 32 by 16 file is red, so every red pixel in a frame comes from the picture.
  testing::write_bmp(red, 32, 16, [](int, int) { return 0xFF0000u; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    b.default_answer = DialogAnswer::yes;
    run_with_screen(b, [&] {
      sprite_load(0, red);
      sprite_place(0, 10, 20);
      c.draw();
      display_frame();
    });
    EXPECT_EQ(report_lines(b), sprlib_reports(9, {c.line}));
    ASSERT_FALSE(b.frames.empty());
    const CapturedFrame& f = b.frames.back();
    // Counting red pixels inside and outside the expected inclusive rectangle checks both that the
    // picture fills it completely and that nothing spills past it.
    int inside = 0, outside = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) {
        if (f.pixel(x, y) != kRed) continue;
        (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1 ? inside : outside)++;
      }
    EXPECT_EQ(inside, (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1));
    EXPECT_EQ(outside, 0);
  }
}

TEST(SpriteDraw, KeepZeroRestoresTheShownPageFromTheCleanPage) {
  struct Case {
    float keep;
    bool restored;
  };
  // Only 0 and -0 count as keep zero; 1, -1 and NaN all leave the shown page as it was.
  const std::vector<Case> cases = {{0.0f, true}, {-0.0f, true}, {1.0f, false}, {-1.0f, false}, {kNaN, false}};
  const uint32_t kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    HeadlessBackend b;
    run_with_screen(b, [&] {
      // Blue goes on page 0 and green on page 1; set_screen(0, 1) then returns drawing to page 0
      // with page 1 shown, so (100, 100) shows blue only if the draw copied page 0 over the shown
      // page.
      set_pixel(100, 100, kBlue);  // page 0
      set_screen(1, 1);
      set_pixel(100, 100, kGreen);
      set_screen(0, 1);
      // The 4 by 4 picture at (0, 0) stays clear of (100, 100), so only the restore can change
      // that pixel.
      give_picture(2, 4, 4);
      sprite_place(2, 0, 0);
      sprite_draw(2, c.keep);
      display_frame();
    });
    EXPECT_TRUE(shows(b, 100, 100, c.restored ? kBlue : kGreen));
  }
}

TEST(SpriteDraw, PicturesGoToTheShownPageIntoTheStoredRectangle) {
  TempFolder dir(false);
  const std::string red = dir / "RED";
  testing::write_bmp(red, 32, 16, [](int, int) { return 0xFF0000u; });
  HeadlessBackend b;
  std::vector<CapturedFrame> frames;
  // Every presented frame is collected, including any shown during setup, so the checks below keep
  // only the last five, one per display_frame call in the body.
  b.on_frame = [&](const CapturedFrame& f) { frames.push_back(f); };
  run_with_screen(b, [&] {
    sprite_load(2, red);
    EXPECT_EQ(sprite_get_scale_x(2), 100.0f);
    EXPECT_EQ(sprite_get_scale_y(2), 100.0f);
    sprite_draw(2, 0);  // the fresh slot's rectangle: 1 by 1 at (0, 0)
    display_frame();
    sprite_place(2, 10, 20);
    sprite_draw(2, 0);
    display_frame();
    sprite_move(2, 0.5f, 0);  // corners 10.5 and 41.5 round to 10 and 42: 33 columns
    sprite_draw(2, 0);
    display_frame();
    sprite_draw_at(2, 100, 50, 0);  // natural size at (100, 50); the rectangle stays
    display_frame();
    EXPECT_EQ(sprite_slots[2].x1, 10.5f);
    // A draw leaves page 0 as the drawing page and page 1 shown: this pixel is not seen.
    set_pixel(200, 150, kRed);
    display_frame();
  });
  ASSERT_GE(frames.size(), 5u);
  // Drops the earlier frames so indexes 0 to 4 line up with the five display_frame calls in order.
  frames.erase(frames.begin(), frames.end() - 5);
  const CapturedFrame& fresh = frames[0];
  EXPECT_EQ(fresh.pixel(0, 0), kRed);
  EXPECT_NE(fresh.pixel(1, 0), kRed);
  EXPECT_NE(fresh.pixel(0, 1), kRed);
  const CapturedFrame& placed = frames[1];
  EXPECT_EQ(placed.pixel(10, 20), kRed);
  EXPECT_EQ(placed.pixel(41, 35), kRed);
  EXPECT_NE(placed.pixel(42, 35), kRed);
  EXPECT_NE(placed.pixel(41, 36), kRed);
  EXPECT_NE(placed.pixel(9, 20), kRed);
  EXPECT_NE(placed.pixel(0, 0), kRed);  // keep 0 wiped the first draw
  const CapturedFrame& moved = frames[2];
  EXPECT_EQ(moved.pixel(10, 20), kRed);
  EXPECT_EQ(moved.pixel(42, 20), kRed);
  EXPECT_NE(moved.pixel(43, 20), kRed);
  const CapturedFrame& at = frames[3];
  EXPECT_EQ(at.pixel(100, 50), kRed);
  // draw_at uses the natural size: 100 + 32 - 1 = 131 and 50 + 16 - 1 = 65.
  EXPECT_EQ(at.pixel(131, 65), kRed);
  EXPECT_NE(at.pixel(132, 65), kRed);
  EXPECT_NE(at.pixel(131, 66), kRed);
  EXPECT_NE(at.pixel(10, 20), kRed);
  // The red pixel set on page 0 after the draws must not reach the frame, which confirms page 1 is
  // still the one shown.
  EXPECT_NE(frames[4].pixel(200, 150), kRed);
  EXPECT_TRUE(b.reports.empty());
}

TEST(SpriteCopy, CopiesThePictureButNotTheRectangle) {
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  run_with_screen(b, [&] {
    give_picture(2, 32, 16);
    // Scale 100 makes the place measure page 0 at full size, x2 = 1 + 320 - 1 = 320; the later
    // scale of 50 does not recompute the corners.
    sprite_set_scale(6, 100, 100);
    sprite_place(6, 1, 2);  // measures page 0 while the slot is empty
    sprite_set_scale(6, 50, 50);
    const SpriteSlot before = sprite_slots[6];
    sprite_copy(2, 6);
    // The destination gets a picture of its own with the source's width, not the source's handle.
    EXPECT_NE(sprite_slots[6].image, sprite_slots[2].image);
    EXPECT_EQ(image_width(sprite_slots[6].image), 32);
    EXPECT_EQ(sprite_slots[6].x2, before.x2);  // not recomputed
    EXPECT_EQ(sprite_slots[6].y2, before.y2);
    // The copy resets the scale to 100 but leaves the corners as they were.
    EXPECT_EQ(sprite_slots[6].scale_x, 100.0f);
    sprite_copy(64, 6);  // a bad source reads slot 0 and copies nothing
    EXPECT_EQ(sprite_slots[6].image, 0);
  });
  // Only the bad-source copy reports.
  EXPECT_EQ(report_lines(b), sprlib_reports(9, {21}));
}

TEST(SpriteFree, ReleasesThePictureAndZeroesTheRectangleOnly) {
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  ImageHandle held = 0;
  int after_free_error = 0;
  run_with_screen(b, [&] {
    give_picture(2, 32, 16);
    held = sprite_slots[2].image;
    sprite_set_scale(2, 50, 200);
    sprite_place(2, 10, 20);
    // Freeing keeps the handle value and both scales and zeroes only the four corners.
    sprite_free(2);
    EXPECT_EQ(sprite_slots[2].image, held);
    EXPECT_EQ(sprite_slots[2].scale_x, 50.0f);
    EXPECT_EQ(sprite_slots[2].scale_y, 200.0f);
    EXPECT_EQ(sprite_slots[2].x1, 0.0f);
    EXPECT_EQ(sprite_slots[2].x2, 0.0f);
    EXPECT_EQ(sprite_slots[2].y1, 0.0f);
    EXPECT_EQ(sprite_slots[2].y2, 0.0f);
    EXPECT_EQ(sprite_x(2), 0.0f);
    image_width(held);  // released
    // Using the released handle leaves error 258 pending; it is cleared here so it does not become
    // a report.
    after_free_error = pending_error();
    clear_pending_error();
    // An empty slot names page 0, which cannot be freed; the rectangle is zeroed all the same.
    sprite_place(7, 3, 4);
    sprite_free(7);
    EXPECT_EQ(sprite_slots[7], SpriteSlot{});
  });
  EXPECT_EQ(after_free_error, 258);
  // The only report is error 5, from freeing the empty slot 7.
  EXPECT_EQ(report_lines(b), sprlib_reports(5, {31}));
}

TEST(SpriteLoad, AFailedLoadReportsInvalidHandleAtTheCornerStepsAndAfter) {
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  std::vector<size_t> reports_after;
  run_with_screen(b, [&] {
    sprite_load(3, "NO SUCH PICTURE");
    // A failed load stores handle -1 with scales of 100 and reports nothing at that point.
    EXPECT_EQ(sprite_slots[3].image, -1);
    EXPECT_EQ(sprite_slots[3].scale_x, 100.0f);
    EXPECT_EQ(sprite_slots[3].scale_y, 100.0f);
    reports_after.push_back(b.reports.size());
    sprite_place(3, 10, 20);
    // The picture measures 0 by 0, so x2 = 10 + 0 - 1 = 9 and y2 = 20 + 0 - 1 = 19.
    EXPECT_EQ(sprite_slots[3].x2, 9.0f);
    EXPECT_EQ(sprite_slots[3].y2, 19.0f);
    sprite_move(3, 1, 1);
    sprite_draw(3, 1);
    sprite_draw_at(3, 5, 5, 1);
    sprite_free(3);
    EXPECT_EQ(sprite_slots[3].x1, 0.0f);
  });
  EXPECT_EQ(reports_after, std::vector<size_t>{0});
  // Error 258 comes twice from the place, twice from the move, then once each from draw, draw_at
  // and free, in call order.
  EXPECT_EQ(report_lines(b), sprlib_reports(258, {58, 59, 52, 53, 40, 46, 31}));
}

TEST(SpriteErrors, ABadSlotReportsOncePerStepThatNamesIt) {
  struct Case {
    const char* routine;
    std::function<void()> call;
    std::vector<unsigned> lines;
  };
  // Each routine reports error 9 once per step that names the bad slot; the getters return slot
  // 0's values, 10, 20 and 100.
  const std::vector<Case> cases = {
      {"sprite_move", [] { sprite_move(64, 1, 1); }, {50, 51, 52, 53}},
      {"sprite_place", [] { sprite_place(-1, 1, 1); }, {56, 57, 58, 59}},
      {"sprite_set_scale", [] { sprite_set_scale(70, 0, 0); }, {62, 63, 64, 65, 66, 67}},
      {"sprite_change_scale", [] { sprite_change_scale(64, -100, -100); }, {70, 71, 72, 73, 74, 75, 76, 77}},
      {"sprite_load", [] { sprite_load(64, "KXWI"); }, {16, 17, 18}},
      {"sprite_from_image", [] { sprite_from_image(64, 0); }, {26, 27, 28}},
      {"sprite_copy", [] { sprite_copy(0, 64); }, {21, 22, 23}},
      {"sprite_free", [] { sprite_free(64); }, {31, 32, 33, 34, 35}},
      {"sprite_draw", [] { sprite_draw(64, 1); }, {40}},
      {"sprite_draw_at", [] { sprite_draw_at(64, 0, 0, 1); }, {46}},
      {"sprite_x", [] { EXPECT_EQ(sprite_x(64), 10.0f); }, {80}},
      {"sprite_y", [] { EXPECT_EQ(sprite_y(64), 20.0f); }, {83}},
      {"sprite_x_alt", [] { EXPECT_EQ(sprite_x_alt(64), 10.0f); }, {86}},
      {"sprite_y_alt", [] { EXPECT_EQ(sprite_y_alt(64), 20.0f); }, {89}},
      {"sprite_get_scale_x", [] { EXPECT_EQ(sprite_get_scale_x(64), 100.0f); }, {92}},
      {"sprite_get_scale_y", [] { EXPECT_EQ(sprite_get_scale_y(64), 100.0f); }, {95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    HeadlessBackend b;
    b.default_answer = DialogAnswer::yes;
    SpriteSlot slot0_before, slot0_after;
    int slot0_width = 0;
    run_with_screen(b, [&] {
      // Slot 0 holds a real picture and rectangle so the checks below can show that a bad slot
      // reads slot 0 but never changes or frees it.
      give_picture(0, 32, 16);
      sprite_place(0, 10, 20);
      slot0_before = sprite_slots[0];
      c.call();
      slot0_after = sprite_slots[0];
      slot0_width = image_width(slot0_after.image);  // still alive: nothing was freed
    });
    EXPECT_EQ(report_lines(b), sprlib_reports(9, c.lines));
    EXPECT_EQ(slot0_after, slot0_before);
    EXPECT_EQ(slot0_width, 32);
  }
}

TEST(SpriteErrors, NoAtTheReportEndsTheProgram) {
  HeadlessBackend b;
  // Answering no at the first report ends the program at once, with exit code 0.
  b.default_answer = DialogAnswer::no;
  bool after = false;
  const int code = run_with_screen(b, [&] {
    sprite_move(64, 1, 1);
    after = true;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(after);
  EXPECT_EQ(report_lines(b), sprlib_reports(9, {50}));
}

TEST(SpriteErrors, AnErrorPendingOnEntryMakesEveryRoutineDoNothing) {
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  float got = -5;
  SpriteSlot before, after;
  run_with_screen(b, [&] {
    give_picture(2, 32, 16);
    sprite_place(2, 9, 9);
    before = sprite_slots[2];
    // Error 53 is raised inside step 7 and stays pending across the calls that follow, so none of
    // them changes a slot or reports, and the getter returns 0.
    step(7, [&] {
      raise_runtime_error(53);
      sprite_place(2, 50, 50);
      sprite_move(2, 1, 1);
      sprite_set_scale(2, 10, 10);
      sprite_load(2, "KXWI");
      sprite_free(2);
      sprite_lib_init();
      got = sprite_x(2);
    });
    after = sprite_slots[2];
  });
  EXPECT_EQ(got, 0.0f);
  EXPECT_EQ(after, before);
  // The single report is the raised error, shown with the step's number and the main module.
  ASSERT_EQ(b.reports.size(), 1u);
  EXPECT_EQ(b.reports[0].caption, "Unhandled Error #53");
  EXPECT_EQ(b.reports[0].text, "Line: 7 (in main module)\nFile not found\nContinue?");
}

TEST(SpriteLibInit, ShowsPageOneAndStopsAutomaticPresentation) {
  HeadlessBackend b;
  uint64_t frames_before = 0, frames_after = 0;
  run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    frames_before = b.frame_count;
    sprite_lib_init();
    // sprite_lib_init presents exactly one frame of its own.
    frames_after = b.frame_count;
    EXPECT_EQ(sprite_lib_ready, 1.0f);
    set_pixel(1, 1, kRed);  // page 0 is still the drawing page
    // Only display_frame adds a frame after init, so frame_count rises by exactly one.
    b.sleep_ms(500);         // automatic presentation would have shown frames by now
    display_frame();
  });
  EXPECT_EQ(frames_after, frames_before + 1);
  EXPECT_EQ(b.frame_count, frames_after + 1);
  EXPECT_FALSE(shows(b, 1, 1, kRed));
  EXPECT_TRUE(b.reports.empty());
}

TEST(SpriteLibInit, ASecondCallEndsTheProgramAfterAKey) {
  // Any nonzero value of sprite_lib_ready, NaN included, makes the second call prompt and end the
  // program.
  for (float ready : {1.0f, kNaN, -2.0f}) {
    SCOPED_TRACE(ready);
    HeadlessBackend b;
    // The program waits for a key, so the clock must reach the tap at 5000 ms before the run ends.
    b.tap_at(5000, 30, 'a');
    bool after = false;
    const int code = run_headless(b, [&] {
      set_screen(new_image(320, 200, 32));
      sprite_lib_init();
      sprite_lib_ready = ready;
      set_screen(1, 1);  // so the prompt shows on the shown page
      sprite_lib_init();
      after = true;
    }, Ending::program_ends);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(after);
    EXPECT_GE(b.now_ms, 5000.0);
    EXPECT_TRUE(b.reports.empty());
    // "Press any key to continue" on the row below the cursor's: some of its pixels are lit.
    ASSERT_FALSE(b.frames.empty());
    EXPECT_GT(testing::lit_pixels(b.frames.back(), 0, 16, 200, 32), 50);
  }
}

}  // namespace
}  // namespace kx
