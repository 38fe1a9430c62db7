// Start-up, restart and settings.
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// Full screen, the logical screen scaled keeping its aspect ratio, without smoothing.
constexpr int32_t kFullScreenSquarePixels = 2;
constexpr FileNumber kConfigFile = 1;

// The image that is the screen now. Not part of the game's state: a restart forgets the
// variables, but this one must outlive them until the next screen replaces it.
ImageHandle screen_image = 0;

void make_screen() {
  const ImageHandle previous = screen_image;
  screen_image = new_image(320, 200, 32);
  set_screen(screen_image);
  // The previous screen and its pages are unreachable now; release them.
  if (previous != 0 && !error_pending()) free_image(previous);
}

// "CONFIG.CFG": numbers in pairs (frame-rate limit, display skip); the last pair wins. A file
// that could not be opened leaves the settings at their zeros.
void read_config() {
  static_assert(line::config_at_end == line::open_config + 1 && line::read_config == line::open_config + 2 &&
                line::close_config == line::open_config + 3);
  read_records("CONFIG.CFG", kConfigFile, line::open_config, [] {
    game.config.frame_rate_limit = file_input_number(kConfigFile);
    if (!error_pending()) game.config.display_skip = file_input_number(kConfigFile);
  });
}

}  // namespace

int read_records(const Text& name, FileNumber number, unsigned first_line,
                 const std::function<void()>& read_record) {
  int open_error = 0;
  step(first_line, [&] {
    open_file(name, kFileInput, number);
    open_error = pending_error();
  });
  // Without an open file the end test would fail at every turn: the loop does not start.
  while (open_error == 0) {
    bool at_end = true;
    step(first_line + 1, [&] { at_end = file_at_end(number) == kTrue; });
    if (at_end) break;
    step(first_line + 2, read_record);
  }
  step(first_line + 3, [&] { close_file(number); });
  return open_error;
}

void window_setup() {
  step(line::window_icon, [] { set_window_icon(); });
  step(line::window_title, [] { set_window_title("Korvanthex"); });
  step(line::full_screen, [] { set_full_screen(kFullScreenSquarePixels); });
}

void restart_setup() {
  step(line::seed, [] { seed_random(timer_seconds()); });
  step(line::enter_data, [] { change_folder("DATA"); });
  step(line::new_screen, [] { make_screen(); });
  step(line::load_icon, [] { game.window_icon_image = load_image("KXWI"); });
  step(line::set_icon, [] { set_window_icon(game.window_icon_image); });
  step(line::hide_pointer, [] { hide_mouse_pointer(); });
  step(line::free_icon, [] { free_image(game.window_icon_image); });
  step(line::first_frame, [] { display_frame(); });
  step(line::print_mode, [] { set_print_mode(kPrintKeepBackground); });
  step(line::cursor, [] { locate_cursor(6, 1); });
  step(line::second_frame, [] { display_frame(); });
  step(line::leave_data, [] { change_folder(".."); });
  step(line::enter_save, [] { change_folder("SAVE"); });
  read_config();
  step(line::leave_save, [] { change_folder(".."); });
  step(line::back_to_data, [] { change_folder("DATA"); });
}

void continue_after_restart() {
  bool skip_intro = false;
  step(line::choose_screen, [&] {
    skip_intro = game.intro_skip_after_quit == 1.0f || game.intro_skip_after_game_over == 1.0f;
  });
  if (skip_intro)
    title_screen();
  else
    intro();
}

void run_from_restart(void (*screens)()) {
  for (;;) {
    try {
      restart_setup();
      screens();
      break;
    } catch (const RestartGame&) {
      // A restart path ran clear_variables and went back to the root folder.
    }
  }
  // The end of the main routine.
  end_program();
}

void clear_variables() {
  game = GameVariables{};
  sprite_lib_reset();
  close_file();
  // Every picture but the screen: sprite pictures, the background copy, and those that a
  // load over a loaded slot left unreachable.
  free_images_except_screen();
  close_all_sounds();
}

void reset_game_for_new_program() {
  game = GameVariables{};
  sprite_lib_reset();
  screen_image = 0;
  forget_open_sounds();
}

void restart_from_quit_prompt() {
  step(line::quit_clear, [] { clear_variables(); });
  step(line::quit_skip_flag, [] { game.intro_skip_after_quit = 1.0f; });
  step(line::quit_to_root, [] { change_folder(".."); });
  throw RestartGame{};
}

void restart_from_high_scores(bool in_save) {
  if (in_save) step(line::scores_to_root, [] { change_folder(".."); });
  step(line::scores_pages, [] { set_screen(clean_page, shown_page); });
  step(line::scores_clear, [] { clear_variables(); });
  step(line::scores_skip_flag, [] { game.intro_skip_after_game_over = 1.0f; });
  throw RestartGame{};
}

}  // namespace kx
