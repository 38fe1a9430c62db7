// The high-score screen: the table as "HS.DAT" holds it, until a key is pressed; then the
// restart without the intro.
#include <array>

#include "game/drawing.h"
#include "game/game.h"
#include "game/high_score_file.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"

namespace kx {
namespace {

constexpr int32_t kColumn = 6;
constexpr int32_t kHeadingRow = 5;
constexpr std::array<Rgb, 3> kPlaceColours = {kBlue, kBrightGreen, kBrightRed};
constexpr int32_t kNameShown = 10;  // bytes of a longer name shown before "..."

// Prints one piece of a place's line, on the next row when it does not fit on this one.
void print_piece(const Text& piece) {
  fit_on_line(piece);
  print_string(piece, false);
}

void show_place(int i) {
  HighScoreTable& t = game.shown_table;
  unsigned l = line::scores_place;
  step(l++, [&] { set_color(colour(kPlaceColours[i])); });
  step(l++, [&] { locate_cursor(kHeadingRow + 1 + i, kColumn); });
  bool empty = false;
  step(l++, [&] {
    empty = t.scores[i] == 0;
    if (empty) print_string("< empty >", true);
  });
  if (empty) return;
  // Shown only: the file keeps the whole name and the score with its bonus.
  step(l++, [&] {
    if (t.player_names[i].size() > kNameShown) t.player_names[i] = string_left(t.player_names[i], kNameShown) + "...";
  });
  step(l++, [&] {
    if (string_equal(t.difficulty_labels[i], " [ON MEDIUM]") == kTrue) t.scores[i] = t.scores[i] - 75.0f;
    if (string_equal(t.difficulty_labels[i], " [ON HARD]") == kTrue) t.scores[i] = t.scores[i] - 150.0f;
  });
  step(l++, [&] { print_piece(t.player_names[i]); });
  step(l++, [&] { print_piece(": "); });
  step(l++, [&] { print_piece(single_to_string(t.scores[i]) + " "); });
  step(l++, [&] { print_piece(t.difficulty_labels[i]); });
}

}  // namespace

void high_scores() {
  // The current folder stays "SAVE" until the restart goes back to the root.
  const bool in_save = enter_save_folder(line::scores_reading);
  game.shown_table = HighScoreTable{};
  if (in_save) read_high_score_file(game.shown_table, line::scores_reading + 2);

  // The shown page is still the drawing page.
  step(line::scores_page_clear, [] { clear_screen(); });
  unsigned l = line::scores_heading;
  step(l++, [] { set_color(colour(kYellow)); });
  step(l++, [] { locate_cursor(kHeadingRow, kColumn); });
  step(l++, [] { print_string("HIGH SCORES", true); });
  for (int i = 0; i < 3; ++i) show_place(i);
  step(line::scores_frame, [] { display_frame(); });

  step(line::scores_wait, [] { clear_key_buffers(); });
  step(line::scores_wait + 1, [] { wait_for_key(); });
  restart_from_high_scores(in_save);
}

}  // namespace kx
