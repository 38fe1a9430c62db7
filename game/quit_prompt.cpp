// "QUIT? (Y/N):", and behind it, from play and the boss fight, the hidden code prompt.
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

constexpr int32_t kPromptColumn = 13;

// Typed at "QUIT? (Y/N):" from play or the boss fight, in any case: opens "Code: ".
const Text kTriggerWord = "vorpa";
const Text kSweepCode = "mavelorp";
const Text kMusicCode = "zund";
const Text kLaserCode = "fornale";
const Text kBossCode = "wimbercot";

bool from_intro() { return game.prompt_from_intro == 1.0f; }
bool from_play() { return game.prompt_from_play == 1.0f; }

// Only the star background stays: the status line, ship, shots, asteroids and power-ups
// go until the caller draws its next frame.
void repaint_background() {
  step(line::prompt_repaint_page, [] { set_screen(shown_page, shown_page); });
  step(line::prompt_repaint_clear, [] { clear_screen(); });
  stamp_background(line::prompt_repaint_left, line::prompt_repaint_right);
}

void code_prompt() {
  step(line::code_page, [] { set_screen(shown_page, shown_page); });
  step(line::code_cursor, [] { locate_cursor(7, kPromptColumn); });
  step(line::code_print_mode, [] { set_print_mode(kPrintKeepBackground); });
  step(line::code_colour, [] { set_color(colour(kCyan)); });
  step(line::code_text, [] { print_string("Code: ", false); });
  step(line::code_input, [] { input_from_keyboard(game.code_answer); });
  step(line::code_page_back, [] { set_screen(clean_page, shown_page); });

  // Each code is tested on its own.
  step(line::code_sweep, [] {
    if (string_lower(game.code_answer) == kSweepCode) game.sweep_requested = 1;
  });
  bool music = false;
  step(line::code_music_test, [&] { music = string_lower(game.code_answer) == kMusicCode; });
  if (music) {
    step(line::code_music_paused, [] { game.music_was_paused = sound_paused(game.game_music); });
    step(line::code_music_stop, [] { stop_sound(game.game_music); });
    step(line::code_music_close, [] { close_game_sound(game.game_music); });
    step(line::code_music_open, [] { game.game_music = open_sound("VOHU"); });
    // Music the caller paused stays silent until the caller plays it again.
    if (game.music_was_paused == kFalse) {
      unsigned l = line::code_music_start;
      step(l++, [] { set_sound_volume(game.game_music, 0.5); });
      step(l++, [] { play_sound(game.game_music); });
      step(l++, [] { loop_sound(game.game_music); });
    }
  }
  bool laser = false;
  step(line::code_laser_test, [&] { laser = string_lower(game.code_answer) == kLaserCode; });
  if (laser) {
    step(line::code_laser_free, [] { sprite_free(laser_slot); });
    step(line::code_laser_load, [] { sprite_load(laser_slot, "PHZ1"); });
  }
  step(line::code_boss, [] {
    if (string_lower(game.code_answer) == kBossCode) game.boss_requested = 1;
  });
}

}  // namespace

void quit_prompt() {
  if (from_play()) repaint_background();
  // From the intro the prompt goes on the intro's own page, below the notice.
  if (!from_intro()) step(line::prompt_page, [] { set_screen(shown_page, shown_page); });
  // The prompt and the typed characters show as they are typed.
  step(line::prompt_auto_display, [] { auto_display_on(); });
  step(line::prompt_cursor, [] { locate_cursor(from_intro() ? 7 : 6, kPromptColumn); });
  // Keys pressed before, the Esc that opened the prompt among them, are not part of the answer.
  step(line::prompt_clear_keys, [] { clear_key_buffers(); });
  step(line::prompt_print_mode, [] { set_print_mode(kPrintKeepBackground); });
  step(line::prompt_colour, [] { set_color(colour(kCyan)); });
  step(line::prompt_text, [] { print_string("QUIT? (Y/N):", false); });
  step(line::prompt_input, [] { input_from_keyboard(game.quit_answer); });
  if (!from_intro()) step(line::prompt_page_back, [] { set_screen(clean_page, shown_page); });

  bool code = false;
  step(line::code_test, [&] { code = from_play() && string_lower(game.quit_answer) == kTriggerWord; });
  if (code) code_prompt();

  // Presented once more; automatic presentation ends here.
  step(line::prompt_frame, [] { display_frame(); });

  bool yes = false;
  step(line::prompt_answer_test, [&] { yes = string_upper(string_left(game.quit_answer, 1)) == "Y"; });
  if (!yes) return;
  bool restart = false;
  step(line::prompt_restart_test, [&] { restart = from_play(); });
  if (restart) restart_from_quit_prompt();
  step(line::prompt_end, [] { end_program_silently(); });
}

}  // namespace kx
