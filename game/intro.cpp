// The intro: the maker's notice, then scrolled off the top of the screen.
// Before the sprite library's set-up, page 0 is both drawn on and shown.
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"

namespace kx {
namespace {

// One line of the 8 by 16 font at (4, 80): 37 characters.
const Text kNotice = "Korvanthex (c) 2026 Quiet Comet Works";
static_assert(sizeof("Korvanthex (c) 2026 Quiet Comet Works") - 1 == 37);

constexpr float kNoticeIterations = 500;

// Shown for at most 500 iterations; any typed key but Esc cuts it short, Esc (from the
// scan-code queue) asks whether to quit.
void notice_phase() {
  step(line::notice_count_start, [] { game.notice_count = 0; });
  for (;;) {
    step(line::notice_pace, [] { pace_frame(PaceTest::reaching); });
    step(line::notice_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
    step(line::notice_key, [] { game.typed_key = read_key(); });
    bool key_typed = false;
    step(line::notice_key_test, [&] { key_typed = !game.typed_key.empty() && game.typed_key != "\x1b"; });
    if (key_typed) return;
    bool esc = false;
    step(line::notice_esc_test, [&] { esc = read_port(kScanCodePort) == kEscPressCode; });
    if (esc) {
      step(line::notice_prompt_flag, [] { game.prompt_from_intro = 1; });
      quit_prompt();
      step(line::notice_after_prompt, [] { clear_screen(); });
    }
    step(line::notice_cursor, [] { locate_cursor(6, 1); });
    step(line::notice_colour, [] { set_color(colour(kGrey)); });
    step(line::notice_print, [] { print_at(4, 80, kNotice); });
    step(line::notice_frame, [] { display_frame(); });
    bool more = false;
    step(line::notice_count, [&] {
      game.notice_count = game.notice_count + 1.0f;
      more = game.notice_count <= kNoticeIterations - 1.0f;
    });
    if (!more) return;
  }
}

// One pixel up per iteration, from y = 80 until the notice has left the page. No key is
// read here; the colour is whatever the page has (white when the notice phase was cut
// short before it set its grey).
void scroll_up() {
  step(line::scroll_start, [] { game.notice_y = 80; });
  bool more = true;
  while (more) {
    step(line::scroll_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
    step(line::scroll_print, [] { print_at(4, game.notice_y, kNotice); });
    step(line::scroll_pace, [] { pace_frame(PaceTest::reaching); });
    step(line::scroll_clear, [] { clear_screen(); });
    step(line::scroll_move, [&] {
      game.notice_y = game.notice_y - 1.0f;
      more = !(game.notice_y < -16.0f);
    });
  }
}

}  // namespace

void intro() {
  notice_phase();
  scroll_up();
  title_screen();
}

}  // namespace kx
