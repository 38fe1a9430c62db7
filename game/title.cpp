// The title screen: a star field copied into the background sprite, the logo, the title
// music and "Press [ENTER]". From here on page 0 is the clean page and page 1 is shown.
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

constexpr int kStars = 100;

// 100 grey stars on page 0, each from three draws: shade, x, y.
void draw_stars() {
  for (int i = 0; i < kStars; ++i) {
    float x = 0, y = 0;
    step(line::star_shade, [] {
      const float r = 3.0f * random_number();
      game.star_shade = static_cast<float>((round_to_int16(r) + 1) * 64 - 1);
    });
    step(line::star_x, [&] { x = round_to_int16(319.0f * random_number()); });
    step(line::star_y, [&] { y = round_to_int16(199.0f * random_number()); });
    step(line::star_pixel, [&] {
      const int32_t shade = static_cast<int32_t>(game.star_shade);
      set_pixel(x, y, make_rgb32(shade, shade, shade));
    });
  }
}

// Runs once per start: the stars, the sprite set-up, the background and the logo.
void title_setup() {
  step(line::title_clear_keys, [] { clear_key_buffers(); });
  step(line::title_prompt_flag, [] { game.prompt_from_intro = 0; });
  step(line::title_clear, [] { clear_screen(); });
  draw_stars();
  step(line::title_sprite_init, [] { sprite_lib_init(); });
  step(line::title_first_frame, [] { display_frame(); });
  step(line::title_background_copy, [] { sprite_from_image(background_slot, clean_page); });
  step(line::title_logo, [] { sprite_load(logo_slot, "KXLOGO"); });
  step(line::title_clean_page, [] { clear_screen(); });
  step(line::title_place_background, [] { sprite_place(background_slot, 0, 0); });
  step(line::title_place_logo, [] { sprite_place(logo_slot, -4, 0); });
  step(line::title_background_x, [] { game.background_x = -1; });
}

// Runs at each entry, also when Esc in the difficulty menu comes back here: the music is
// opened anew and the background moves on from where it stopped. Ends on Enter.
void title_loop() {
  step(line::title_music_open, [] { game.title_music = open_sound("KXTM"); });
  step(line::title_music_volume, [] { set_sound_volume(game.title_music, 0.5); });
  step(line::title_music_play, [] { play_sound(game.title_music); });
  step(line::title_music_loop, [] { loop_sound(game.title_music); });
  step(line::title_loop_clear_keys, [] { clear_key_buffers(); });
  bool enter = false;
  while (!enter) {
    step(line::title_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
    step(line::title_scroll, [] {
      game.background_x = game.background_x - 1.0f;
      if (game.background_x < -319.0f) game.background_x = 0;
    });
    // Two copies side by side cover the screen; the first draw restores page 1 first.
    step(line::title_draw_left, [] {
      sprite_place(background_slot, game.background_x, 0);
      sprite_draw(background_slot, 0);
    });
    step(line::title_draw_right, [] {
      sprite_place(background_slot, 320.0f + game.background_x, 0);
      sprite_draw(background_slot, 1);
    });
    step(line::title_draw_logo, [] { sprite_draw(logo_slot, 1); });
    // The sprite draws leave page 0 as the drawing page.
    step(line::title_text_page, [] { set_screen(shown_page, shown_page); });
    step(line::title_text, [] {
      set_color(colour(kCyan));
      print_at(50, 152, "Press [ENTER]");
    });
    step(line::title_key, [] { game.typed_key = read_key(); });
    step(line::title_pace, [] { pace_frame(PaceTest::reaching); });
    bool esc = false;
    step(line::title_esc_test, [&] { esc = read_port(kScanCodePort) == kEscPressCode; });
    if (esc) {
      step(line::title_music_pause, [] { pause_sound(game.title_music); });
      quit_prompt();
      // play then loop: the track starts again from its beginning.
      step(line::title_music_resume, [] {
        play_sound(game.title_music);
        loop_sound(game.title_music);
      });
      step(line::title_after_prompt, [] { clear_key_buffers(); });
    }
    step(line::title_enter_test, [&] { enter = game.typed_key == "\r"; });
  }
  step(line::title_music_stop, [] { stop_sound(game.title_music); });
  step(line::title_music_close, [] { close_game_sound(game.title_music); });
  // Both menus draw straight onto the shown page.
  step(line::title_menu_page, [] { set_screen(shown_page, shown_page); });
}

}  // namespace

void title_screen() {
  title_setup();
  do {
    title_loop();
  } while (!game_menus());
  loading();
}

}  // namespace kx
