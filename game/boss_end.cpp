// The second half of a boss fight iteration (the hits, the Esc path, the win and lose
// tests) and the end of the fight: the result screen, the bonus and the way back to play.
#include "game/boss.h"
#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/play_steps.h"
#include "game/rings.h"
#include "game/scan_codes.h"
#include "game/screens.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// 39 characters each in the 8 by 16 font at x = 4.
const Text kWinBanner = "                YOU WIN!               ";
const Text kLoseBanner = "                YOU LOSE               ";
const Text kPressAnyKey = "            Press any key...           ";

// The boss's box against a shot is one pixel narrower than an asteroid's.
bool shot_meets_boss(const Shot& s, float bx, float by) {
  return span_meets(s.x, 13, bx, 14) && span_meets(s.y, 2, by, 15);
}

// Against the ship a boss shot is 13 wide; the ship's top edge must fall within its 2
// pixels of height, its bottom edge within 13.
bool boss_shot_meets_ship(const BossShot& b, float sx, float sy) {
  if (!span_meets(sx, 13, b.x, 13)) return false;
  return (b.y < sy && sy < b.y + 2.0f) || (b.y < sy + 13.0f && sy + 13.0f < b.y + 13.0f);
}

void boss_takes_hit(Shot& s) {
  unsigned l = line::boss_hit;
  step(l++, [] { play_sound(game.explosion_sound); });
  // A rocket is spent on the boss too.
  step(l++, [&] { s.x = 339; });
  step(l++, [] { game.boss_health = game.boss_health - 5.0f * game.difficulty_factor; });
  step(l++, [&] {
    if (s.kind == 1.0f) game.boss_health = game.boss_health - 5.0f * game.difficulty_factor;
  });
}

void ship_takes_hit(BossShot& b) {
  unsigned l = line::boss_ship_hit;
  step(l++, [] { play_sound(game.hit_sound); });
  step(l++, [] { game.health = game.health - static_cast<float>(round_to_int16(game.collision_damage)); });
  step(l++, [] {
    if (game.collision_damage < 10.0f) game.collision_damage = game.collision_damage * 1.25f;
  });
  step(l++, [] {
    if (game.collision_damage > 10.0f) game.collision_damage = 10;
  });
  step(l++, [&] { b.x = -17; });
}

struct Result {
  const Text& banner;
  Rgb colour;
  const char* sound;
};

void show_result(const Result& r) {
  unsigned l = line::boss_result;
  step(l++, [] { stop_sound(game.boss_music); });
  // Every fight opens its own boss track; closing it here keeps them from piling up.
  step(l++, [] { close_game_sound(game.boss_music); });
  step(l++, [] { set_screen(shown_page, shown_page); });
  step(l++, [] { clear_screen(); });
  stamp_background(l, l + 1);
  l += 2;
  // No colour of its own: the status line shows in the banner's red or the prompt's colour.
  draw_status_line(false, line::boss_status_line);
  l = line::boss_result_banner;
  step(l++, [] { set_screen(shown_page, shown_page); });
  step(l++, [] { display_frame(); });
  step(l++, [] { set_print_mode(kPrintKeepBackground); });
  step(l++, [&] { set_color(colour(r.colour)); });
  step(l++, [&] { print_at(4, 80, r.banner); });
  step(l++, [] { display_frame(); });
  step(l++, [&] { game.boss_result_sound = open_sound(r.sound); });
  step(l++, [] { play_sound(game.boss_result_sound); });
  step(l++, [] { delay_seconds(sound_length(game.boss_result_sound) + 0.1); });
  step(l++, [] { close_game_sound(game.boss_result_sound); });
  step(l++, [] { print_at(4, 96, kPressAnyKey); });
  step(l++, [] { display_frame(); });
  step(line::boss_result_key, [] { wait_for_key(); });
}

}  // namespace

void boss_fight_hits() {
  float bx = 0, by = 0, sx = 0, sy = 0;
  step(line::boss_hit_boxes, [&] {
    bx = sprite_x(boss_slot);
    by = sprite_y(boss_slot);
    sx = sprite_x(ship_slot);
    sy = sprite_y(ship_slot);
  });
  // Every shot slot i meets every boss-shot slot j: first the boss test of shot i, then the
  // ship test of boss shot j. Neither the boss, the ship nor shot i moves inside the loops,
  // so the boss test gives at j = 0 what it gives at every j (a hit spends the shot, and a
  // spent shot cannot hit); and the ship tests of the first shot slot give what every later
  // slot's would (a boss shot that hits is freed, and a free one cannot reach the ship). So
  // each test runs once, in the place where it first counts.
  for (int i = 0; i < kRingSize; ++i) {
    Shot& s = game.shots[i];
    bool hit = false;
    step(line::boss_hit_test, [&] { hit = shot_meets_boss(s, bx, by); });
    if (hit) boss_takes_hit(s);
    if (i == 0) {
      for (BossShot& b : game.boss_shots) {
        bool ship_hit = false;
        step(line::boss_ship_test, [&] { ship_hit = boss_shot_meets_ship(b, sx, sy); });
        if (ship_hit) ship_takes_hit(b);
      }
    }
    advance_shot(i);
  }
}

void boss_fight_esc() {
  bool esc = false;
  step(line::boss_esc_test, [&] { esc = read_port(kScanCodePort) == kEscPressCode; });
  if (!esc) return;
  unsigned l = line::boss_esc;
  step(l++, [] { pause_sound(game.boss_music); });
  step(l++, [] { game.prompt_from_play = 1; });
  quit_prompt();
  // play then loop: the track starts again from its beginning.
  step(l++, [] { play_sound(game.boss_music); });
  step(l++, [] { loop_sound(game.boss_music); });
}

BossOutcome boss_fight_outcome() {
  BossOutcome outcome = BossOutcome::none;
  // When the boss and the ship fall together, the fight is won.
  step(line::boss_win_test, [&] {
    if (game.boss_health < 1.0f) outcome = BossOutcome::win;
  });
  if (outcome != BossOutcome::none) return outcome;
  step(line::boss_lose_test, [&] {
    if (game.health < 1.0f) outcome = BossOutcome::lose;
  });
  return outcome;
}

void end_boss_fight(BossOutcome outcome) {
  const bool won = outcome == BossOutcome::win;
  show_result(won ? Result{kWinBanner, kGreen, "KXBW"} : Result{kLoseBanner, kRed, "KXBL"});
  unsigned l = line::boss_end;
  // After the key, so the result screen shows the score without the bonus.
  if (won) step(l, [] { game.score = game.score + 50.0f * game.difficulty_factor; });
  ++l;
  // Started by play, not looped: the track plays once to its end.
  step(l++, [] { play_sound(game.game_music); });
  reset_shot_ring();
  for (BossShot& b : game.boss_shots) {
    step(l, [&] { b.x = 0; });
    step(l + 1, [&] { b.y = 0; });
  }
  l += 2;
  step(l++, [] { sprite_place(ship_slot, 12, 90); });
  step(l++, [] { sprite_free(boss_slot); });
  step(l++, [] { sprite_free(boss_shot_slot); });
  step(l++, [] { game.move_y = 0; });
  step(l++, [] { game.move_x = 0; });
  step(l++, [] { game.health = game.health_before_boss; });
  step(l++, [] { clear_key_buffers(); });
}

}  // namespace kx
