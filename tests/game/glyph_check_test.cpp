// The scenarios' text check against glyphs written out by hand: it reads the font table the
// game draws from, so it is only as right as that table.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/game/scenario.h"
#include "tests/support/written_glyphs.h"

namespace kx {
namespace {

// A black frame with the written-out glyphs of one font side by side in cyan, their top-left
// corner at (x, y).
CapturedFrame frame_of_written_text(int height, int x, int y) {
  CapturedFrame f;
  f.w = 320;
  f.h = 200;
  f.pixels.assign(static_cast<size_t>(f.w) * f.h, testing::kBlack);
  int cell = 0;
  for (const testing::WrittenGlyph& g : testing::kWrittenGlyphs) {
    if (g.height != height) continue;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < 8; ++c)
        if (g.rows[r] & (0x80 >> c)) f.pixels[static_cast<size_t>(y + r) * f.w + x + 8 * cell + c] = testing::kCyan;
    ++cell;
  }
  return f;
}

// How many failures the text check reports for `text` at (x, y), kept out of this test's own.
int check_failures(const CapturedFrame& f, int x, int y, int height, const std::string& text) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    testing::expect_text_at(f, x, y, height, text, testing::kCyan);
  }
  return results.size();
}

TEST(GlyphCheck, AcceptsTheWrittenOutGlyphsWhereTheyStandOnly) {
  for (int height : {16, 8}) {
    SCOPED_TRACE(height);
    const std::string text = testing::written_text(height);
    const CapturedFrame f = frame_of_written_text(height, 40, 60);
    EXPECT_EQ(check_failures(f, 40, 60, height, text), 0);
    // A row or a column off is not the text.
    EXPECT_GT(check_failures(f, 40, 61, height, text), 0);
    EXPECT_GT(check_failures(f, 40, 59, height, text), 0);
    EXPECT_GT(check_failures(f, 41, 60, height, text), 0);
  }
}

}  // namespace
}  // namespace kx
