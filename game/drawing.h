// What several screens draw alike: the game's colours and print modes, the two stamps of
// the star background and the status line of play and the boss fight.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace kx {

// Print modes of set_print_mode.
inline constexpr int32_t kPrintFillBackground = 1;
inline constexpr int32_t kPrintKeepBackground = 2;

// The game's colours as red, green and blue; `colour` turns one into a Colour32 with
// make_rgb32.
struct Rgb {
  int32_t red, green, blue;
};
inline constexpr Rgb kGrey{191, 191, 191};  // the notice, loading, play's first status line
inline constexpr Rgb kCyan{0, 191, 191};    // the prompts and "Press [ENTER]"
inline constexpr Rgb kRed{191, 0, 0};       // game over, "BOSS FIGHT!", "YOU LOSE"
inline constexpr Rgb kGreen{0, 191, 0};     // "YOU WIN!"
// The menus' headings and choices.
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kBrightGreen{0, 255, 0};
inline constexpr Rgb kBrightRed{255, 0, 0};
Colour32 colour(Rgb c);

// The star background (sprite slot 0) at background_x and at 320 + background_x, keep = 1:
// all that repaints the shown page in play, the boss fight and behind the quit prompt.
// Each stamp is its own step, with the lines given.
// Callers claim the lines of these two routines among their own.
void stamp_background(unsigned left_line, unsigned right_line);

// The status line in the 8 by 8 font on the shown page, in whatever colour the page holds:
// "HEALTH:" at row 1 column 6 and "SCORE:" at row 1 column 20, each followed by its number
// text and one blank; with `boss_line`, "BOSS HEALTH:" at row 2 column 2 between them.
// Leaves the 8 by 16 font set and page 0 as the drawing page. Its steps use the 14 lines
// first_line to first_line + 13 (see lines.h); without the boss line, first_line + 6 to
// first_line + 8 stay unused.
void draw_status_line(bool boss_line, unsigned first_line);

}  // namespace kx
