#include "game/drawing.h"

#include "game/state.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {

Colour32 colour(Rgb c) { return make_rgb32(c.red, c.green, c.blue); }

void stamp_background(unsigned left_line, unsigned right_line) {
  step(left_line, [] { sprite_draw_at(background_slot, game.background_x, 0, 1); });
  step(right_line, [] { sprite_draw_at(background_slot, 320.0f + game.background_x, 0, 1); });
}

namespace {

// A label and then the number text of its value with one blank behind, each printed at the
// cursor without a line end.
void print_value(unsigned& l, int32_t row, int32_t column, const char* label, const float& value) {
  step(l++, [&] { locate_cursor(row, column); });
  step(l++, [&] { print_string(label, false); });
  step(l++, [&] { print_string(single_to_string(value) + " ", false); });
}

}  // namespace

void draw_status_line(bool boss_line, unsigned first_line) {
  unsigned l = first_line;
  step(l++, [] { set_screen(shown_page, shown_page); });
  step(l++, [] { set_print_mode(kPrintKeepBackground); });
  step(l++, [] { set_font(8); });
  print_value(l, 1, 6, "HEALTH:", game.health);
  if (boss_line)
    print_value(l, 2, 2, "BOSS HEALTH:", game.boss_health);
  else
    l += 3;
  print_value(l, 1, 20, "SCORE:", game.score);
  step(l++, [] { set_font(16); });
  step(l++, [] { set_screen(clean_page, shown_page); });
}

}  // namespace kx
