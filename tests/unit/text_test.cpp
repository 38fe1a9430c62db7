// Text on pages: fonts, per-page settings, the cursor, and line input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"
#include "tests/support/run_headless.h"
#include "tests/support/written_glyphs.h"

namespace kx {
namespace {

constexpr Colour32 kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF0000FFu;

class Text_ : public ::testing::Test {
 protected:
  void SetUp() override {
    install_backend(b);
    set_screen(new_image(320, 200, 32));
    fill_page(kBlue);
  }
  uint32_t pixel(int x, int y) { return detail::drawing_page().px[static_cast<size_t>(y) * 320 + x]; }
  void fill_page(uint32_t c) {
    auto& px = detail::drawing_page().px;
    std::fill(px.begin(), px.end(), c);
  }
  // Whether the cell at pixel (x, y) shows `code` in `height` rows: glyph pixels in `fg`,
  // the others `bg`.
  ::testing::AssertionResult glyph_at(int x, int y, unsigned char code, int height, uint32_t fg, uint32_t bg) {
    const uint8_t* rows = detail::glyph_rows(height, code);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < 8; ++c) {
        const uint32_t want = (rows[r] & (0x80 >> c)) ? fg : bg;
        if (pixel(x + c, y + r) != want)
          return ::testing::AssertionFailure() << "glyph " << int(code) << " at " << x << "," << y << ": pixel "
                                               << c << "," << r << " is " << std::hex << pixel(x + c, y + r);
      }
    return ::testing::AssertionSuccess();
  }
  bool cell_is(int x, int y, int height, uint32_t colour) {
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < 8; ++c)
        if (pixel(x + c, y + r) != colour) return false;
    return true;
  }
  detail::TextState& text() { return detail::drawing_page().text; }
  HeadlessBackend b;
};

TEST(Fonts, TablesHoldRealGlyphs) {
  for (int h : {8, 16}) {
    auto ink = [&](unsigned char code) {
      int n = 0;
      for (int r = 0; r < h; ++r) n += __builtin_popcount(detail::glyph_rows(h, code)[r]);
      return n;
    };
    EXPECT_EQ(ink(' '), 0) << h;
    for (int c = 33; c < 127; ++c) EXPECT_GT(ink(static_cast<unsigned char>(c)), 0) << h << " code " << c;
    for (int c : {0xC9, 0xE9, 0xFC, 0xA3}) EXPECT_GT(ink(static_cast<unsigned char>(c)), 0) << h << " code " << c;
    EXPECT_NE(std::vector<uint8_t>(detail::glyph_rows(h, 'A'), detail::glyph_rows(h, 'A') + h),
              std::vector<uint8_t>(detail::glyph_rows(h, 'B'), detail::glyph_rows(h, 'B') + h));
    // É is E with an accent above: the lower rows match.
    const uint8_t* e = detail::glyph_rows(h, 'E');
    const uint8_t* e_acute = detail::glyph_rows(h, 0xC9);
    EXPECT_EQ(e[h - 2], e_acute[h - 2]);
  }
}

// Every check that reads the font table leans on this one: the table holds the glyphs as
// written out by hand.
TEST(Fonts, TableHoldsTheWrittenOutGlyphs) {
  for (const testing::WrittenGlyph& g : testing::kWrittenGlyphs) {
    const uint8_t* rows = detail::glyph_rows(g.height, g.code);
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + g.height), std::vector<uint8_t>(g.rows, g.rows + g.height))
        << "code " << int(g.code) << " in the " << g.height << "-row font is\n"
        << testing::glyph_picture(rows, g.height) << "instead of\n"
        << testing::glyph_picture(g.rows, g.height);
  }
}

TEST_F(Text_, PrintedTextShowsTheWrittenOutGlyphs) {
  for (int height : {16, 8}) {
    SCOPED_TRACE(height);
    fill_page(kBlue);
    set_font(height);
    print_at(20, 30, testing::written_text(height));
    int cell = 0;
    for (const testing::WrittenGlyph& g : testing::kWrittenGlyphs) {
      if (g.height != height) continue;
      const int x0 = 20 + 8 * cell++;
      // The cell, and the page's rows just above and below it.
      for (int r = -1; r <= height; ++r)
        for (int c = 0; c < 8; ++c) {
          uint32_t want = kBlue;
          if (r >= 0 && r < height) want = (g.rows[r] & (0x80 >> c)) ? kWhite : kBlack;
          ASSERT_EQ(pixel(x0 + c, 30 + r), want) << "code " << int(g.code) << " pixel " << c << "," << r;
        }
    }
  }
}

TEST_F(Text_, PrintDrawsTheGlyphAtTheCursorAndMovesOn) {
  locate_cursor(2, 3);
  print_string("A", false);
  EXPECT_TRUE(glyph_at(16, 16, 'A', 16, kWhite, kBlack));
  EXPECT_EQ(pixel(15, 16), kBlue);
  EXPECT_EQ(pixel(24, 16), kBlue);
  EXPECT_EQ(pixel(16, 15), kBlue);
  EXPECT_EQ(pixel(16, 32), kBlue);
  print_string("Bc", true);
  EXPECT_TRUE(glyph_at(24, 16, 'B', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(32, 16, 'c', 16, kWhite, kBlack));
  EXPECT_EQ(text().row, 3);
  EXPECT_EQ(text().column, 1);
  // The 8 by 8 font and another colour.
  set_font(8);
  set_color(make_rgb32(255, 0, 0));
  locate_cursor(5, 1);
  print_string("Z", false);
  EXPECT_TRUE(glyph_at(0, 32, 'Z', 8, 0xFFFF0000u, kBlack));
}

TEST_F(Text_, PrintModeTwoLeavesTheBackground) {
  set_print_mode(2);
  print_at(40, 40, "W");
  EXPECT_TRUE(glyph_at(40, 40, 'W', 16, kWhite, kBlue));
  set_print_mode(1);
  print_at(48, 40, "W");
  EXPECT_TRUE(glyph_at(48, 40, 'W', 16, kWhite, kBlack));
}

TEST_F(Text_, SettingsBelongToEachPage) {
  set_color(make_rgb32(0, 255, 0));
  set_font(8);
  set_print_mode(2);
  locate_cursor(4, 7);
  // Page 1 starts with its own defaults.
  set_screen(1, 1);
  EXPECT_EQ(text().foreground, kWhite);
  EXPECT_EQ(text().font, 16);
  EXPECT_EQ(text().print_mode, 1);
  EXPECT_EQ(text().row, 1);
  EXPECT_EQ(text().column, 1);
  print_string("X", false);
  EXPECT_TRUE(glyph_at(0, 0, 'X', 16, kWhite, kBlack));
  set_color(make_rgb32(255, 0, 255));
  // Back on page 0 its own settings are as they were.
  set_screen(0, 1);
  EXPECT_EQ(text().foreground, 0xFF00FF00u);
  EXPECT_EQ(text().font, 8);
  EXPECT_EQ(text().print_mode, 2);
  print_string("Y", false);
  EXPECT_TRUE(glyph_at(48, 24, 'Y', 8, 0xFF00FF00u, kBlue));
  // A fresh image has the defaults too; clear_screen and set_font put the cursor home.
  clear_screen();
  EXPECT_EQ(text().row, 1);
  EXPECT_EQ(text().column, 1);
  locate_cursor(3, 3);
  set_font(16);
  EXPECT_EQ(text().row, 1);
  EXPECT_EQ(text().column, 1);
}

TEST_F(Text_, WrapsAtTheRightEdgeAndScrollsPastTheLastRow) {
  // 40 columns: the 41st character starts row 2.
  print_string(std::string(40, 'a') + "b", false);
  EXPECT_TRUE(glyph_at(312, 0, 'a', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(0, 16, 'b', 16, kWhite, kBlack));
  EXPECT_EQ(text().row, 2);
  EXPECT_EQ(text().column, 2);
  // A full row followed by a new line moves down one row only.
  locate_cursor(4, 1);
  print_string(std::string(40, 'c'), true);
  EXPECT_EQ(text().row, 5);
  EXPECT_EQ(text().column, 1);
  // 12 rows of 16 on 200 pixels: a new line on row 12 moves the page up one row.
  fill_page(kBlue);
  locate_cursor(1, 1);
  for (int r = 1; r <= 12; ++r) print_string(std::string(1, static_cast<char>('A' + r - 1)), r < 12);
  EXPECT_TRUE(glyph_at(0, 176, 'L', 16, kWhite, kBlack));
  print_string("", true);
  EXPECT_EQ(text().row, 12);
  EXPECT_TRUE(glyph_at(0, 0, 'B', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(0, 160, 'L', 16, kWhite, kBlack));
  EXPECT_TRUE(cell_is(0, 176, 16, kBlack));
  EXPECT_EQ(pixel(0, 199), kBlue);  // the strip below the last row stays
}

TEST_F(Text_, LocateCursorChecksTheCell) {
  struct Case {
    int font, row, column, error;
  };
  const Case cases[] = {{16, 1, 1, 0},  {16, 12, 40, 0}, {16, 13, 1, 5}, {16, 0, 1, 5}, {16, 1, 0, 5},
                        {16, 1, 41, 5}, {8, 25, 40, 0},  {8, 26, 1, 5},  {16, -3, 5, 5}};
  for (const Case& c : cases) {
    set_font(c.font);
    locate_cursor(c.row, c.column);
    EXPECT_EQ(pending_error(), c.error) << c.font << " " << c.row << "," << c.column;
    if (c.error == 0) {
      EXPECT_EQ(text().row, c.row);
      EXPECT_EQ(text().column, c.column);
    }
    clear_pending_error();
  }
}

TEST_F(Text_, SettingErrors) {
  for (int font : {0, 9, 14, 32, -16}) {
    set_font(font);
    EXPECT_EQ(pending_error(), 258) << font;
    clear_pending_error();
  }
  EXPECT_EQ(text().font, 16);
  for (int mode : {0, 3, -1}) {
    set_print_mode(mode);
    EXPECT_EQ(pending_error(), 5) << mode;
    clear_pending_error();
  }
  EXPECT_EQ(text().print_mode, 1);
}

TEST(TextScreenText, TextPageAllowsOnlyItsColoursAndMode) {
  HeadlessBackend b;
  install_backend(b);
  set_color(15);
  EXPECT_EQ(pending_error(), 0);
  set_color(0xFFFFFFFFu);
  EXPECT_EQ(pending_error(), 5);
  clear_pending_error();
  set_print_mode(2);
  EXPECT_EQ(pending_error(), 5);
  clear_pending_error();
  set_print_mode(1);
  EXPECT_EQ(pending_error(), 0);
  locate_cursor(25, 80);
  EXPECT_EQ(pending_error(), 0);
  print_string("!", false);
  const auto& px = detail::drawing_page().px;
  const uint8_t* rows = detail::glyph_rows(16, '!');
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(px[static_cast<size_t>(384 + r) * 640 + 632 + c], (rows[r] & (0x80 >> c)) ? kWhite : kBlack);
}

// A program that never makes a screen of its own (the tools) still ends properly on the
// start screen: the prompt shows on the next row, in the text screen's grey.
TEST(TextScreenText, EndProgramPromptsOnTheStartScreen) {
  HeadlessBackend b;
  b.tap_at(500, 57, ' ');
  bool returned = false;
  const int code = run_headless(b, [&] {
    locate_cursor(3, 1);
    print_string("x", false);
    display_frame();  // automatic presentation off; the prompt turns it on again
    end_program();
    returned = true;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(returned);
  EXPECT_GE(b.now_ms, 500);
  ASSERT_FALSE(b.frames.empty());
  const CapturedFrame& f = b.frames.back();
  ASSERT_EQ(f.w, 640);
  const std::string prompt = "Press any key to continue";
  for (size_t i = 0; i < prompt.size(); ++i) {
    const uint8_t* rows = detail::glyph_rows(16, static_cast<unsigned char>(prompt[i]));
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 8; ++c)
        ASSERT_EQ(f.pixel(static_cast<int>(i) * 8 + c, 48 + r), (rows[r] & (0x80 >> c)) ? 0xFFAAAAAAu : kBlack)
            << prompt[i] << " row " << r << " column " << c;
  }
}

TEST_F(Text_, FitOnLineBreaksOnlyWhenTheTextWouldNotFit) {
  struct Case {
    int column;
    size_t length;
    bool breaks;
  };
  const Case cases[] = {{35, 6, false}, {35, 7, true}, {1, 60, false}, {2, 39, false}, {2, 40, true}, {40, 0, false}};
  for (const Case& c : cases) {
    locate_cursor(3, c.column);
    fit_on_line(std::string(c.length, 'x'));
    EXPECT_EQ(text().row, c.breaks ? 4 : 3) << c.column << " " << c.length;
    EXPECT_EQ(text().column, c.breaks ? 1 : c.column);
  }
  // After a full row every text needs the next row.
  locate_cursor(3, 1);
  print_string(std::string(40, 'x'), false);
  fit_on_line("y");
  EXPECT_EQ(text().row, 4);
}

TEST_F(Text_, PrintAtUsesTheRoundedPixelPositionAndKeepsTheCursor) {
  locate_cursor(5, 5);
  print_at(10.5f, 3.5f, "Hi");  // (10, 4)
  EXPECT_TRUE(glyph_at(10, 4, 'H', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(18, 4, 'i', 16, kWhite, kBlack));
  EXPECT_EQ(pixel(9, 4), kBlue);
  EXPECT_EQ(text().row, 5);
  EXPECT_EQ(text().column, 5);
  // Clipped at the page's edges, no wrap.
  print_at(-4, 190, "OK");
  print_at(316, -8, "OK");
  EXPECT_EQ(pending_error(), 0);
  EXPECT_EQ(text().column, 5);
}

TEST_F(Text_, TextOperationsAreInertWhileAnErrorIsPending) {
  raise_runtime_error(62);
  print_string("A", true);
  print_at(0, 0, "A");
  locate_cursor(99, 99);
  set_color(1);
  set_font(99);
  EXPECT_EQ(pending_error(), 62);
  EXPECT_EQ(pixel(0, 0), kBlue);
  EXPECT_EQ(text().row, 1);
  EXPECT_EQ(text().foreground, kWhite);
  Text line = "kept";
  b.type_at(0, "abc\r");
  input_from_keyboard(line);
  EXPECT_EQ(line, "kept");
}

// --- line input ----------------------------------------------------------------------------

TEST_F(Text_, InputEchoesTypedCharactersAndEndsAtEnter) {
  locate_cursor(3, 5);
  print_string("> ", false);
  b.type_at(10, "Hi 7\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, "Hi 7");
  EXPECT_TRUE(glyph_at(48, 32, 'H', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(56, 32, 'i', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(72, 32, '7', 16, kWhite, kBlack));
  EXPECT_EQ(pixel(80, 32), kBlue);  // nothing printed for Enter
  EXPECT_EQ(text().row, 4);
  EXPECT_EQ(text().column, 1);
}

TEST_F(Text_, BackspaceDeletesAndErases) {
  b.type_at(10, "abc\b\bX\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, "aX");
  EXPECT_TRUE(glyph_at(0, 0, 'a', 16, kWhite, kBlack));
  EXPECT_TRUE(glyph_at(8, 0, 'X', 16, kWhite, kBlack));
  EXPECT_TRUE(cell_is(16, 0, 16, kBlack));  // c erased
  // Backspace on an empty line does nothing; erasing goes back over a wrapped row.
  b.type_at(b.now_ms + 10, "\b" + std::string(41, 'q') + "\b\b\r");
  locate_cursor(5, 1);
  input_from_keyboard(line);
  EXPECT_EQ(line, std::string(39, 'q'));
  EXPECT_TRUE(cell_is(0, 80, 16, kBlack));
  EXPECT_TRUE(cell_is(312, 64, 16, kBlack));
  EXPECT_TRUE(glyph_at(304, 64, 'q', 16, kWhite, kBlack));
}

TEST_F(Text_, InputIgnoresControlKeysAndKeysWithoutCharacters) {
  double t = 10;
  for (int ch : {int{'a'}, 11, 12, 28, 29, 30, 31, int{'b'}}) {
    b.tap_at(t, 0, ch);
    t += 5;
  }
  b.tap_at(t, 72, 0);  // Up: a 0 and its scan code
  b.tap_at(t + 5, 75, 0);
  b.type_at(t + 10, "c\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, "abc");
  EXPECT_TRUE(glyph_at(16, 0, 'c', 16, kWhite, kBlack));
}

// The line is read into one string: a comma outside double quotes would start a second
// field and is refused, and a line that begins with a quote gives what stands between it
// and the next quote, with nothing taken after that.
TEST_F(Text_, InputReadsOneStringField) {
  struct Case {
    const char* typed;
    const char* line;
    const char* echoed;
  };
  const Case cases[] = {
      {"a,b\r", "ab", "ab"},
      {",\r", "", ""},
      {"\"a,b\"\r", "a,b", "\"a,b\""},
      {"\"a,b\"x,y\r", "a,b", "\"a,b\""},
      {"\"open, end\r", "open, end", "\"open, end"},
      {"ab\"c,d\r", "ab\"cd", "ab\"cd"},
      {"\"\"\r", "", "\"\""},
      {"\"\r", "", "\""},
      {"\"a\"\b,c\r", "a,c", "\"a,c"},
      {"yes\"\r", "yes\"", "yes\""},
  };
  int row = 1;
  for (const Case& c : cases) {
    fill_page(kBlue);
    locate_cursor(row, 1);
    b.type_at(b.now_ms + 10, c.typed);
    Text line = "old";
    input_from_keyboard(line);
    EXPECT_EQ(line, c.line) << c.typed;
    const std::string echoed = c.echoed;
    const int y = (row - 1) * 16;
    for (size_t i = 0; i < echoed.size(); ++i)
      EXPECT_TRUE(glyph_at(static_cast<int>(i) * 8, y, static_cast<unsigned char>(echoed[i]), 16, kWhite, kBlack))
          << c.typed << " at " << i;
    EXPECT_EQ(pixel(static_cast<int>(echoed.size()) * 8, y), kBlue) << c.typed;
    row = row % 10 + 1;
  }
  // Refused keys do not count towards the 255.
  const double end = b.type_at(b.now_ms + 10, std::string(300, ','));
  b.type_at(end, std::string(300, 'k') + "\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, std::string(255, 'k'));
}

TEST_F(Text_, InputHoldsAtMost255Characters) {
  const double end = b.type_at(10, std::string(300, 'z'));
  b.type_at(end, "\b!\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, std::string(254, 'z') + "!");
}

TEST_F(Text_, InputPresentsAutomaticallyAndOnceMoreWhenAutoWasOff) {
  b.keep_frames = 1000;
  display_frame();  // automatic presentation off
  const uint64_t before = b.frame_count;
  b.type_at(b.now_ms + 200, "ok\r");
  Text line;
  input_from_keyboard(line);
  EXPECT_EQ(line, "ok");
  // Frames every ~32 ms while typing, and one more at the end that shows the line.
  EXPECT_GE(b.frame_count - before, 6u);
  const CapturedFrame& last = b.frames.back();
  EXPECT_EQ(last.at_ms, b.now_ms);
  EXPECT_EQ(last.pixels, detail::drawing_page().px);
  // Off again afterwards.
  const uint64_t after = b.frame_count;
  b.now_ms += 500;
  set_pixel(0, 0, kWhite);
  EXPECT_EQ(b.frame_count, after);
}

TEST_F(Text_, InputLeavesAutomaticPresentationOnWhenItWasOn) {
  b.type_at(b.now_ms + 100, "x\r");
  Text line;
  input_from_keyboard(line);
  const uint64_t after = b.frame_count;
  b.now_ms += 100;
  set_pixel(0, 0, kWhite);
  EXPECT_EQ(b.frame_count, after + 1);
}

TEST(TextInput, ClosingTheWindowEndsAWaitingInput) {
  HeadlessBackend b;
  bool returned = false;
  const int code = run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    Text line;
    b.now_ms = 0;
    // Nothing typed: the program waits until the window is closed.
    b.on_frame = [&](const CapturedFrame& f) {
      if (f.at_ms > 1000) request_stop();
    };
    input_from_keyboard(line);
    returned = true;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(returned);
  EXPECT_GT(b.now_ms, 1000);
}

}  // namespace
}  // namespace kx
