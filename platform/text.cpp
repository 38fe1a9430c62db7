// Text on pages: per-page colour, font, print mode and cursor; line input.
#include <algorithm>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"

namespace kx {
namespace {

using detail::Image;

// Every glyph cell is 8 pixels wide; column counts and glyph x positions derive from it.
constexpr int kCellWidth = 8;
// Input stops taking characters once the typed line holds 255 bytes.
constexpr size_t kMaxLineLength = 255;

// The text screen's colours by index.
constexpr Colour32 kTextPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
    0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

// Integer division drops a partial row: a 200-pixel page with the 16-pixel font has 12 rows, and
// its last 8 pixels never hold text.
int rows_of(const Image& im) { return im.h / im.text.font; }
int columns_of(const Image& im) { return im.w / kCellWidth; }

Colour32 foreground_of(const Image& im) {
  // On a text page the foreground is a palette index; set_color accepts up to 31 there, and the
  // mask folds 16..31 onto 0..15.
  return im.text_page ? kTextPalette[im.text.foreground & 15] : im.text.foreground;
}

void fill_rect(Image& im, int x, int y, int w, int h, uint32_t colour) {
  // The rectangle is clipped to the page before filling.
  const int x0 = std::max(x, 0), x1 = std::min(x + w, im.w);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, im.h);
  for (int yy = y0; yy < y1; ++yy) std::fill(im.row(yy) + x0, im.row(yy) + x1, colour);
}

// One glyph with its top-left corner at (x, y), clipped to the page.
void draw_glyph(Image& im, int64_t x, int64_t y, unsigned char code) {
  const int fh = im.text.font;
  // A glyph lying wholly off the page returns before any row is read.
  if (x >= im.w || y >= im.h || x + kCellWidth <= 0 || y + fh <= 0) return;
  const uint8_t* rows = detail::glyph_rows(fh, code);
  const uint32_t fg = foreground_of(im);
  const uint32_t bg = im.text.background;
  // Print mode 2 writes only the glyph's set bits, so the pixels under its background stay as they
  // were.
  const bool fill = im.text.print_mode != 2;
  for (int r = 0; r < fh; ++r) {
    const int64_t yy = y + r;
    if (yy < 0 || yy >= im.h) continue;
    uint32_t* line = im.row(static_cast<int>(yy));
    for (int c = 0; c < kCellWidth; ++c) {
      const int64_t xx = x + c;
      if (xx < 0 || xx >= im.w) continue;
      // Bit 7 of a glyph row is the leftmost pixel.
      if (rows[r] & (0x80 >> c))
        line[xx] = fg;
      else if (fill)
        line[xx] = bg;
    }
  }
}

// Moves the text rows up by one and blanks the last one.
void scroll_up(Image& im) {
  const int fh = im.text.font;
  const int rows = rows_of(im);
  if (rows > 1) {
    // One text row spans the page width times the font height; the copy moves rows 2..last to the
    // top, and its destination lies before its source.
    const size_t row_pixels = static_cast<size_t>(im.w) * fh;
    std::copy(im.px.begin() + static_cast<long>(row_pixels),
              im.px.begin() + static_cast<long>(row_pixels * rows), im.px.begin());
  }
  // The max keeps the blanked row at y 0 when the page is shorter than one text row.
  fill_rect(im, 0, (std::max(rows, 1) - 1) * fh, im.w, fh, im.text.background);
}

void new_line(Image& im) {
  im.text.column = 1;
  if (im.text.row < rows_of(im))
    ++im.text.row;
  else
    scroll_up(im);  // past the last row the page scrolls
}

void put_char(Image& im, unsigned char code) {
  // Wrapping is deferred: after the last cell the column sits at columns+1, and only the next
  // character starts a new line; at column 1 it never wraps.
  if (im.text.column > columns_of(im) && im.text.column > 1) new_line(im);
  draw_glyph(im, int64_t{im.text.column - 1} * kCellWidth, int64_t{im.text.row - 1} * im.text.font, code);
  ++im.text.column;
}

// Steps the cursor back one cell (to the end of the row above at column 1) and blanks it.
void erase_back(Image& im) {
  detail::TextState& t = im.text;
  if (t.column > 1) {
    // The min pulls a deferred-wrap column (columns+1) back onto the row's last cell.
    t.column = std::min(t.column - 1, std::max(columns_of(im), 1));
  } else if (t.row > 1) {
    --t.row;
    t.column = std::max(columns_of(im), 1);
  } else {
    return;
  }
  fill_rect(im, (t.column - 1) * kCellWidth, (t.row - 1) * t.font, kCellWidth, t.font, t.background);
}

bool ignored_in_input(unsigned char c) { return c == 11 || c == 12 || (c >= 28 && c <= 31); }

// The line fills one string field: a comma outside double quotes would start a second
// field, and nothing may follow the quote that closes a quoted one.
bool takes_in_input(const Text& typed, unsigned char c) {
  // Unquoted input refuses commas; quoted input takes anything, commas included, until its closing
  // quote, e.g. after "ab" is typed with both quotes, no key is taken.
  if (typed.empty() || typed[0] != '"') return c != ',';
  return typed.find('"', 1) == Text::npos;
}

// The string a typed line gives: a quoted field without its quotes, else the line as typed.
Text field_of(const Text& typed) {
  if (typed.empty() || typed[0] != '"') return typed;
  const size_t close = typed.find('"', 1);
  // Both "ab" with its closing quote and "ab without one yield ab.
  return typed.substr(1, close == Text::npos ? Text::npos : close - 1);
}

}  // namespace

void set_color(Colour32 colour) {
  if (detail::inert()) return;
  Image& im = detail::drawing_page();
  if (im.text_page && colour > 31) {
    raise_runtime_error(5);
    return;
  }
  im.text.foreground = colour;
}

void set_font(int32_t font) {
  if (detail::inert()) return;
  // Only the 8- and 16-pixel fonts exist; anything else is error 258.
  if (font != 8 && font != 16) {
    raise_runtime_error(258);
    return;
  }
  Image& im = detail::drawing_page();
  // The cursor returns to the top-left because the row count changes with the font.
  im.text.font = font;
  im.text.row = 1;
  im.text.column = 1;
}

void set_print_mode(int32_t mode) {
  if (detail::inert()) return;
  Image& im = detail::drawing_page();
  // Mode 1 is always allowed; mode 2 is allowed only on a page that is not a text page.
  if (mode != 1 && (im.text_page || mode != 2)) {
    raise_runtime_error(5);
    return;
  }
  im.text.print_mode = mode;
}

void locate_cursor(int32_t row, int32_t column) {
  if (detail::inert()) return;
  Image& im = detail::drawing_page();
  if (row < 1 || row > rows_of(im) || column < 1 || column > columns_of(im)) {
    raise_runtime_error(5);
    return;
  }
  im.text.row = row;
  im.text.column = column;
}

void print_string(const Text& text, bool new_line_after) {
  if (detail::inert()) return;
  Image& im = detail::drawing_page();
  for (unsigned char c : text) put_char(im, c);
  if (new_line_after) new_line(im);
}

void fit_on_line(const Text& text) {
  if (detail::inert()) return;
  Image& im = detail::drawing_page();
  // Wraps first only when the text would pass the last column: at column 70 of 80, 11 characters
  // end at 80 and stay on the line.
  const int64_t end = int64_t{im.text.column} - 1 + static_cast<int64_t>(text.size());
  if (im.text.column > 1 && end > columns_of(im)) new_line(im);
}

void print_at(float x, float y, const Text& text) {
  if (detail::inert()) return;
  int64_t x0, y0;
  // A position that cannot be turned into pixels draws nothing.
  if (!detail::pixel_position(x, y, x0, y0)) return;
  Image& im = detail::drawing_page();
  for (size_t i = 0; i < text.size(); ++i)
    draw_glyph(im, x0 + static_cast<int64_t>(i) * kCellWidth, y0, static_cast<unsigned char>(text[i]));
}

void input_from_keyboard(Text& line) {
  if (detail::inert()) return;
  const bool was_on = detail::auto_display_is_on();
  // Automatic display is forced on so that each typed character shows at once.
  detail::set_auto_display(true);
  Text typed;
  for (;;) {
    detail::enter();
    uint64_t presses = 0;
    const Text key = detail::take_typed_key(presses);
    if (key.empty()) {
      // With no key queued, it waits for a press beyond the count just read, then looks again.
      detail::wait_for_key_press(presses);
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (c == 0) continue;  // a key without a character
    if (c == 13) break;
    Image& im = detail::drawing_page();
    if (c == 8) {
      if (!typed.empty()) {
        typed.pop_back();
        erase_back(im);
      }
      continue;
    }
    // Ignored codes, a full line and characters the field cannot take are dropped without echo.
    if (ignored_in_input(c) || typed.size() >= kMaxLineLength || !takes_in_input(typed, c)) continue;
    typed += static_cast<char>(c);
    put_char(im, c);
  }
  line = field_of(typed);
  new_line(detail::drawing_page());
  if (!was_on) {
    // The finished line is presented once before automatic display goes back off.
    detail::present_shown_page();
    detail::set_auto_display(false);
  }
}

}  // namespace kx
