// The loading screen: "Please Wait..." stays up while every sound is decoded and every
// picture loaded, then scrolls off the top; the game music starts and play begins.
#include <array>

#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/rings.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// 39 characters in the 8 by 16 font at x = 4: the words span x = 100 to 211.
const Text kBanner = "            Please Wait...             ";

struct SlotPicture {
  float slot;
  const char* picture;
};

// Slots 2 to 13, loaded in this order.
constexpr std::array<SlotPicture, 12> kPictures = {{
    {ship_slot, "SS0"},
    {laser_slot, "PHZ"},
    {asteroid_slots[0], "A1"},
    {asteroid_slots[1], "A2"},
    {asteroid_slots[2], "A3"},
    {powerup_slots[0], "PU01"},
    {powerup_slots[1], "PU02"},
    {powerup_slots[2], "PU03"},
    {powerup_slots[3], "PU04"},
    {powerup_slots[4], "PU05"},
    {powerup_slots[5], "PU06"},
    {rocket_slot, "RKT"},
}};

struct SlotPlace {
  float slot, x, y;
};

// The laser and rocket slots are only stamped at shot positions and are not placed. A
// power-up slot at x = -17 is off screen and free to spawn.
constexpr std::array<SlotPlace, 10> kPlaces = {{
    {ship_slot, 12, 90},
    {asteroid_slots[0], 10, 10},
    {asteroid_slots[1], 27, 10},
    {asteroid_slots[2], 44, 10},
    {powerup_slots[0], -17, 10},
    {powerup_slots[1], -17, 10},
    {powerup_slots[2], -17, 10},
    {powerup_slots[3], -17, 10},
    {powerup_slots[4], -17, 10},
    {powerup_slots[5], -17, 10},
}};

void show_banner() {
  step(line::loading_clear, [] { clear_screen(); });
  step(line::loading_colour, [] { set_color(colour(kGrey)); });
  step(line::loading_page, [] { set_screen(shown_page, shown_page); });
  step(line::loading_banner, [] { print_at(4, 80, kBanner); });
  step(line::loading_frame, [] { display_frame(); });
  step(line::loading_banner_y, [] { game.wait_text_y = 80; });
}

void load_play_sounds() {
  bool alternative = false;
  step(line::loading_music_test, [&] { alternative = game.song_choice == "4"; });
  if (alternative)
    step(line::loading_music_alternative, [] { game.game_music = open_sound("VOHU"); });
  else
    step(line::loading_music_chosen, [] { game.game_music = open_sound("KXGM" + game.song_choice); });
  unsigned l = line::loading_effects;
  step(l++, [] { game.laser_sound = open_sound("KXSS"); });
  step(l++, [] { game.rocket_sound = open_sound("KXRS"); });
  step(l++, [] { game.hit_sound = open_sound("KXHS"); });
  step(l++, [] { game.explosion_sound = open_sound("KXAS"); });
}

void prepare_sprites() {
  unsigned l = line::loading_pictures;
  for (const SlotPicture& p : kPictures) step(l++, [&] { sprite_load(p.slot, p.picture); });
  l = line::loading_places;
  for (const SlotPlace& p : kPlaces) step(l++, [&] { sprite_place(p.slot, p.x, p.y); });
  // The rocket slot keeps the scales its load gave it; its corners stay uncomputed.
  l = line::loading_scales;
  for (float slot = ship_slot; slot < rocket_slot; slot = slot + 1.0f)
    step(l++, [&] { sprite_set_scale(slot, 100, 100); });
}

// One pixel up per iteration until the banner has left the page; every iteration shows the
// banner alone, and the pacing rule adds its own frame on top.
void scroll_banner() {
  step(line::loading_scroll_page, [] { set_screen(shown_page, shown_page); });
  bool more = true;
  while (more) {
    step(line::loading_scroll_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
    step(line::loading_scroll_print, [] { print_at(4, game.wait_text_y, kBanner); });
    step(line::loading_scroll_frame, [] { display_frame(); });
    step(line::loading_scroll_pace, [] {
      if (frame_due(PaceTest::reaching)) present_frame();
    });
    step(line::loading_scroll_count, [] { count_iteration(); });
    step(line::loading_scroll_clear, [] { clear_screen(); });
    step(line::loading_scroll_move, [&] {
      game.wait_text_y = game.wait_text_y - 1.0f;
      more = !(game.wait_text_y < -16.0f);
    });
  }
}

}  // namespace

void loading() {
  show_banner();
  load_play_sounds();
  step(line::loading_damage, [] { game.collision_damage = 10; });
  prepare_sprites();
  step(line::loading_shot_index, [] { game.next_shot_slot = 0; });
  step(line::loading_spawn_index, [] { game.next_spawn_slot = 0; });
  step(line::loading_fire_delay, [] { game.fire_delay = 55; });
  step(line::loading_score, [] { game.score = 0; });
  step(line::loading_last_boss, [] { game.score_at_last_boss = 0; });
  reset_asteroid_ring();
  reset_shot_ring();
  step(line::loading_health, [] { game.health = 100; });
  scroll_banner();
  step(line::loading_music_volume, [] { set_sound_volume(game.game_music, 0.5); });
  step(line::loading_music_play, [] { play_sound(game.game_music); });
  step(line::loading_music_loop, [] { loop_sound(game.game_music); });
  // Keys pressed while loading must not reach the play loop.
  step(line::loading_clear_keys, [] { clear_key_buffers(); });
  play();
}

}  // namespace kx
