// The boss fight: its set-up, the loop, the boss's fire and steering and what a presented
// frame of the fight draws. The hits, the Esc path and the end are in boss_end.cpp.
#include "game/boss.h"
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/play_steps.h"
#include "game/rings.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// 39 characters in the 8 by 16 font at x = 4: the words span x = 116 to 203.
const Text kBanner = "              BOSS FIGHT!              ";

// The boss never leaves x = 303; boss shots start one pixel left of it.
constexpr float kBossX = 303;
constexpr float kBossStartY = 94;
constexpr float kBossLowest = 165;
// The ship may not come closer to the boss than this.
constexpr float kShipRightLimit = 276;

void reset_boss_shot_ring() {
  for (BossShot& s : game.boss_shots) {
    step(line::boss_shot_reset_x, [&] { s.x = -17; });
    step(line::boss_shot_reset_y, [&] { s.y = 0; });
  }
}

// The red banner alone on the cleared shown page, presented at once.
void show_banner() {
  unsigned l = line::boss_banner;
  step(l++, [] { set_screen(shown_page, shown_page); });
  step(l++, [] { clear_screen(); });
  step(l++, [] { set_print_mode(kPrintKeepBackground); });
  step(l++, [] { set_color(colour(kRed)); });
  step(l++, [] { print_at(4, 80, kBanner); });
  step(l++, [] { display_frame(); });
  step(l++, [] { set_screen(clean_page, shown_page); });
}

void set_up() {
  // The game track stays silent for the whole fight.
  step(line::boss_stop_game_music, [] { stop_sound(game.game_music); });
  unsigned l = line::boss_pictures;
  step(l++, [] { sprite_load(boss_slot, "B0"); });
  step(l++, [] { sprite_place(boss_slot, kBossX, kBossStartY); });
  step(l++, [] { sprite_load(boss_shot_slot, "BL"); });
  step(l++, [] { sprite_place(boss_shot_slot, 320, 0); });
  show_banner();
  // Asteroids and shots on screen vanish; both ring counters go on counting.
  reset_asteroid_ring();
  reset_shot_ring();
  reset_boss_shot_ring();
  step(line::boss_still_y, [] { game.move_y = 0; });
  step(line::boss_still_x, [] { game.move_x = 0; });
  l = line::boss_intro;
  step(l++, [] { game.boss_music = open_sound("KXBF"); });
  step(l++, [] { play_sound_file("KXBI"); });
  // The banner stays while the intro sound plays.
  step(l++, [] { delay_seconds(1.99); });
  step(l++, [] { play_sound(game.boss_music); });
  step(l++, [] { loop_sound(game.boss_music); });
  step(l++, [] { game.boss_health = 100; });
  // Nothing in the fight costs health for good: the end puts this back.
  step(l++, [] { game.health_before_boss = game.health; });
  step(l++, [] { sprite_place(ship_slot, 12, 90); });
}

// A boss shot takes the next entry of the ring that asteroids and boss shots share, and the
// speed and drift fields of the asteroid entry with the same index.
void boss_fire() {
  bool fires = false;
  step(line::boss_fire_test, [&] {
    const float chance = (36.0f * game.difficulty_factor) * random_number();
    fires = round_to_int16(chance) == 0;
  });
  if (!fires) return;
  const auto s = static_cast<size_t>(ring_index(game.next_spawn_slot));
  BossShot& shot = game.boss_shots[s];
  Asteroid& motion = game.asteroids[s];
  unsigned l = line::boss_fire;
  step(l++, [&] { shot.x = sprite_x(boss_slot) - 1.0f; });
  step(l++, [&] { shot.y = sprite_y(boss_slot) + 7.0f; });
  step(l++, [&] { motion.speed = static_cast<float>(0.01 * static_cast<double>(random_number())); });
  step(l++, [&] { motion.drift = static_cast<float>(0.5 * static_cast<double>(random_number()) - 0.25); });
  step(l++, [] {
    game.next_spawn_slot = game.next_spawn_slot + 1.0f;
    if (game.next_spawn_slot > 99.0f) game.next_spawn_slot = 0;
  });
}

// Now and then a new steering value; beyond +-1000 the boss moves one pixel a step until
// it meets y 0 or 165.
void steer_boss() {
  unsigned l = line::boss_steering;
  step(l++, [] {
    if (round_to_int16(15.0f * random_number()) == 0)
      game.boss_steer = static_cast<int32_t>(round_to_int16(30000.0f * random_number())) - 16600;
  });
  step(l++, [] {
    if (game.boss_steer < -1000 && sprite_y(boss_slot) < kBossLowest) sprite_move(boss_slot, 0, 1);
  });
  step(l++, [] {
    if (game.boss_steer > 1000 && sprite_y(boss_slot) > 0.0f) sprite_move(boss_slot, 0, -1);
  });
}

// Boss shots are stamped where they stand and then move, so they move only on presented
// frames; the boss comes last, over everything.
void draw_frame() {
  for (int i = 0; i < kRingSize; ++i) {
    BossShot& s = game.boss_shots[i];
    const Asteroid& motion = game.asteroids[i];
    bool live = false;
    step(line::boss_shot_draw, [&] {
      live = s.x > -17.0f;
      if (live) sprite_draw_at(boss_shot_slot, s.x, s.y, 1);
    });
    if (!live) continue;
    step(line::boss_shot_move, [&] {
      s.x = (s.x - 2.0f) - motion.speed;
      s.y = s.y + motion.drift;
    });
  }
  step(line::boss_draw_ship, [] { sprite_draw(ship_slot, 1); });
  unsigned l = line::boss_draw_powerups;
  for (const float slot : powerup_slots) step(l++, [&] { sprite_draw(slot, 1); });
  step(line::boss_draw_boss, [] { sprite_draw(boss_slot, 1); });
  step(line::boss_present, [] { present_frame(); });
}

}  // namespace

BossOutcome boss_fight_iteration() {
  step(line::boss_limit, [] { limit_frame_rate(game.config.frame_rate_limit); });
  scroll_background();
  draw_status_line(true, line::boss_status_line);
  read_arrow_keys();
  move_ship(kShipRightLimit);
  step(line::boss_clear_keys, [] { clear_key_buffers(); });
  boss_fire();
  spawn_powerup();
  fire_delay_rule();
  fire_shots();
  cooldown_count();
  boss_fight_hits();
  powerup_pickup();
  steer_boss();
  boss_fight_esc();
  powerup_drift();
  bool due = false;
  step(line::boss_frame_test, [&] { due = frame_due(PaceTest::equality); });
  if (due) draw_frame();
  return boss_fight_outcome();
}

void boss_fight() {
  set_up();
  BossOutcome outcome = BossOutcome::none;
  while ((outcome = boss_fight_iteration()) == BossOutcome::none) step(line::boss_count, [] { count_iteration(); });
  end_boss_fight(outcome);
}

}  // namespace kx
