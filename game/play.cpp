// The play loop: one iteration per frame from the end of loading until health runs out.
// Firing, the hit loop and the power-ups run in its middle (firing.cpp); the quit prompt
// and the boss fight return into the iteration that called them.
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/play_steps.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

bool is(float flag) { return flag == 1.0f; }

// --- the sweep of the hidden code ------------------------------------------------------------

void start_sweep() {
  bool requested = false;
  step(line::sweep_request_test, [&] { requested = is(game.sweep_requested); });
  if (!requested) return;
  // A request while a sweep runs starts it again; the picture it showed is let go first.
  if (is(game.sweep_active) && sprite_slots[static_cast<size_t>(sweep_slot)].image < -1)
    step(line::sweep_restart_free, [] { sprite_free(sweep_slot); });
  step(line::sweep_load, [] { sprite_load(sweep_slot, "MIRG"); });
  step(line::sweep_place, [] { sprite_place(sweep_slot, -250, -12); });
  step(line::sweep_start, [] {
    game.sweep_active = 1;
    game.sweep_requested = 0;
  });
}

// The sprite moves one pixel right; every asteroid left of the front 180 pixels right of
// its edge goes, without score or sound, while each slot rolls for an explosion sound.
void run_sweep() {
  bool active = false;
  step(line::sweep_test, [&] { active = is(game.sweep_active); });
  if (!active) return;
  step(line::sweep_move, [] { sprite_move(sweep_slot, 1, 0); });
  for (Asteroid& a : game.asteroids) {
    step(line::sweep_remove, [&] {
      if (a.x < 180.0f + sprite_x(sweep_slot)) a.x = -17;
    });
    step(line::sweep_roll, [] {
      if (round_to_int16(512.0f * random_number()) == 0) play_sound(game.explosion_sound);
    });
  }
  bool ended = false;
  step(line::sweep_end_test, [&] {
    ended = sprite_x(sweep_slot) > 320.0f;
    if (ended) game.sweep_active = 0;
  });
  if (ended) step(line::sweep_free, [] { sprite_free(sweep_slot); });
}

// --- spawning --------------------------------------------------------------------------------

void spawn_asteroid() {
  bool spawn = false;
  step(line::spawn_roll, [&] {
    const float r = random_number();
    spawn = round_to_int16(r * static_cast<float>(game.spawn_range) / 1000.0f) == 0;
  });
  if (!spawn) return;
  int s = 0;
  step(line::spawn_x, [&] {
    s = ring_index(game.next_spawn_slot);
    if (!error_pending()) game.asteroids[static_cast<size_t>(s)].x = 321;
  });
  Asteroid& a = game.asteroids[static_cast<size_t>(s)];
  step(line::spawn_y, [&] { a.y = round_to_int16(183.0f * random_number()); });
  step(line::spawn_speed, [&] { a.speed = static_cast<float>(0.01 * static_cast<double>(random_number())); });
  step(line::spawn_drift, [&] { a.drift = random_number() - 0.5f; });
  step(line::spawn_next, [] {
    game.next_spawn_slot = game.next_spawn_slot + 1.0f;
    if (game.next_spawn_slot > 99.0f) game.next_spawn_slot = 0;
  });
}

void spawn_range_decay() {
  step(line::spawn_decay, [] {
    if (game.spawn_range > 6000) game.spawn_range = game.spawn_range - 1;
  });
}

// --- Esc, health, drawing --------------------------------------------------------------------

void esc_prompt() {
  bool esc = false;
  step(line::esc_test, [&] { esc = read_port(kScanCodePort) == kEscPressCode; });
  if (!esc) return;
  step(line::esc_music_pause, [] { pause_sound(game.game_music); });
  step(line::esc_prompt_flag, [] { game.prompt_from_play = 1; });
  quit_prompt();
  // play then loop: the track starts again from its beginning.
  step(line::esc_music_play, [] { play_sound(game.game_music); });
  step(line::esc_music_loop, [] { loop_sound(game.game_music); });
}

// Asteroids are drawn and moved only in iterations that present a frame.
void draw_frame() {
  if (!frame_due(PaceTest::equality)) return;
  for (Asteroid& a : game.asteroids) {
    if (!(a.x > -17.0f)) continue;
    step(line::draw_asteroid, [&] { sprite_draw_at(a.sprite, a.x, a.y, 1); });
    step(line::move_asteroid, [&] {
      a.x = (a.x - 1.0f) - a.speed;
      a.y = a.y + a.drift;
    });
  }
  step(line::draw_ship, [] { sprite_draw(ship_slot, 1); });
  for (float slot : powerup_slots) step(line::draw_powerups, [&] { sprite_draw(slot, 1); });
  if (is(game.sweep_active)) step(line::draw_sweep, [] { sprite_draw(sweep_slot, 1); });
  step(line::play_frame, [] { present_frame(); });
}

// A fight once the score has risen by 200 x difficulty_factor since the last one ended, or
// on request; it returns into this iteration, before the health test.
void boss_check() {
  bool fight = false;
  step(line::boss_check, [&] {
    fight = game.score - game.score_at_last_boss > 200.0f * game.difficulty_factor - 1.0f ||
            is(game.boss_requested);
  });
  if (!fight) return;
  boss_fight();
  // A request made during the fight is dropped.
  step(line::boss_request_reset, [] { game.boss_requested = 0; });
  step(line::boss_check_clear_keys, [] { clear_key_buffers(); });
  step(line::boss_last_score, [] { game.score_at_last_boss = game.score; });
}

// The last frame: background and status line only, then the game-over screen.
void end_if_over() {
  bool over = false;
  step(line::over_test, [&] { over = is(game.game_over_pending); });
  if (!over) return;
  step(line::over_clear_clean, [] { clear_screen(); });
  step(line::over_shown_page, [] { set_screen(shown_page, shown_page); });
  step(line::over_clear_shown, [] { clear_screen(); });
  step(line::over_clean_page, [] { set_screen(clean_page, shown_page); });
  stamp_background(line::play_stamp_left, line::play_stamp_right);
  draw_status_line(false, line::play_status);
  step(line::over_frame, [] { display_frame(); });
  game_over();
}

}  // namespace

// --- the steps the boss fight shares -----------------------------------------------------------

void scroll_background() {
  step(line::play_scroll, [] {
    game.background_x = game.background_x - 0.5f;
    if (game.background_x < -319.0f) game.background_x = 0;
  });
  stamp_background(line::play_stamp_left, line::play_stamp_right);
}

void read_arrow_keys() {
  unsigned l = line::arrows_test;
  step(line::arrows_reset, [] {
    game.move_y = 0;
    game.move_x = 0;
  });
  // Later tests win: Down over Up, Left over Right.
  step(l++, [] {
    if (key_down(kKeyUp) != kFalse) game.move_y = 1;
  });
  step(l++, [] {
    if (key_down(kKeyDown) != kFalse) game.move_y = -1;
  });
  step(l++, [] {
    if (key_down(kKeyRight) != kFalse) game.move_x = 1;
  });
  step(l++, [] {
    if (key_down(kKeyLeft) != kFalse) game.move_x = -1;
  });
}

void move_ship(float right_limit) {
  unsigned l = line::ship_move;
  step(l++, [] {
    if (game.move_y == 1.0f && sprite_y(ship_slot) > 0.0f) sprite_move(ship_slot, 0, -1);
  });
  step(l++, [] {
    if (game.move_y == -1.0f && sprite_y(ship_slot) < 190.0f) sprite_move(ship_slot, 0, 1);
  });
  step(l++, [&] {
    if (game.move_x == 1.0f && sprite_x(ship_slot) < right_limit) sprite_move(ship_slot, 1, 0);
  });
  step(l++, [] {
    if (game.move_x == -1.0f && sprite_x(ship_slot) > 12.0f) sprite_move(ship_slot, -1, 0);
  });
}

void spawn_powerup() {
  float slot = 0;
  bool place = false;
  step(line::powerup_roll, [&] {
    game.powerup_roll = round_to_int16(game.difficulty_factor * (random_number() * 10000.0f));
    // Only a roll that names a kind reads a slot.
    slot = powerup_slots[0] + game.powerup_roll;
    place = game.powerup_roll < 6.0f && sprite_x(slot) < -16.0f;
  });
  if (place)
    step(line::powerup_place, [&] { sprite_place(slot, 320, round_to_int16(183.0f * random_number())); });
}

void play_iteration() {
  step(line::play_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
  scroll_background();
  draw_status_line(false, line::play_status);
  end_if_over();
  read_arrow_keys();
  move_ship(300);
  start_sweep();
  run_sweep();
  step(line::play_clear_keys, [] { clear_key_buffers(); });
  spawn_asteroid();
  spawn_powerup();
  fire_delay_rule();
  fire_shots();
  cooldown_count();
  hit_loop();
  powerup_pickup();
  powerup_drift();
  spawn_range_decay();
  esc_prompt();
  boss_check();
  step(line::health_test, [] {
    if (game.health < 1.0f) game.game_over_pending = 1;
  });
  draw_frame();
  step(line::play_count, [] { count_iteration(); });
}

void play() {
  for (;;) play_iteration();
}

}  // namespace kx
