// The game-over screen, the difficulty bonus and the name entry for a score that earns a place.
#include <algorithm>

#include "game/drawing.h"
#include "game/game.h"
#include "game/high_score_file.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// Both texts are 39 characters, spanning x 4 to 315.
const Text kGameOver = "               GAME OVER               ";
const Text kPressAnyKey = "            Press any key...           ";
constexpr float kTextX = 4;
constexpr float kGameOverY = 80;
constexpr float kPressAnyKeyY = 96;

constexpr unsigned char kEndOfFileByte = 26;

// A name is stored in quotes and read back by the file's rules: a quote inside it would end
// it there, and a byte 26 would end the whole file. Neither is kept.
void keep_out_reading_bytes(Text& name) {
  std::erase_if(name, [](char c) { return c == '"' || static_cast<unsigned char>(c) == kEndOfFileByte; });
}

void show_game_over(unsigned first_line) {
  step(first_line, [] { print_at(kTextX, kGameOverY, kGameOver); });
  step(first_line + 1, [] { display_frame(); });
}

void name_entry() {
  step(line::name_clear, [] { clear_screen(); });
  show_game_over(line::name_banner);
  step(line::name_cursor, [] { locate_cursor(7, 12); });
  step(line::name_clear_keys, [] { clear_key_buffers(); });
  step(line::name_prompt, [] { print_string("NAME?: ", false); });
  step(line::name_input, [] {
    input_from_keyboard(game.player_name);
    keep_out_reading_bytes(game.player_name);
  });
  // The file is read again: it may have changed while the name was typed.
  const float place = high_score_place(game.score);
  high_score_insert(place, game.player_name, game.score, game.difficulty_label);
}

}  // namespace

void game_over() {
  unsigned l = line::over_music;
  step(l++, [] { stop_sound(game.game_music); });
  step(l++, [] { close_game_sound(game.game_music); });
  step(line::over_sound_open, [] { game.game_over_sound = open_sound("KXDS"); });

  l = line::over_page;
  step(l++, [] { set_screen(shown_page, shown_page); });
  step(l++, [] { set_print_mode(kPrintKeepBackground); });
  step(l++, [] { set_color(colour(kRed)); });
  show_game_over(line::over_banner);

  l = line::over_sound;
  step(l++, [] { play_sound(game.game_over_sound); });
  step(l++, [] { delay_seconds(sound_length(game.game_over_sound) + 0.1); });
  // It has played out: nothing keeps it open.
  step(l++, [] { close_game_sound(game.game_over_sound); });

  step(line::over_press_key, [] { print_at(kTextX, kPressAnyKeyY, kPressAnyKey); });
  step(line::over_press_key + 1, [] { display_frame(); });
  // Keys pressed during the pause do not end the wait.
  step(line::over_wait, [] { clear_key_buffers(); });
  step(line::over_wait + 1, [] { wait_for_key(); });

  // The bonus goes by the label, not by the difficulty factor.
  step(line::over_bonus, [] {
    if (string_equal(game.difficulty_label, " [ON MEDIUM]") == kTrue) game.score = game.score + 75.0f;
  });
  step(line::over_bonus + 1, [] {
    if (string_equal(game.difficulty_label, " [ON HARD]") == kTrue) game.score = game.score + 150.0f;
  });

  const float place = high_score_place(game.score);
  bool earns_place = false;
  step(line::over_place_test, [&] { earns_place = place != 0; });
  if (earns_place) name_entry();
  high_scores();
}

}  // namespace kx
