// Firing, the hit loop and the power-ups: the middle of every play iteration, most of it
// shared with the boss fight.
#include <array>
#include <cstdint>

#include "game/game.h"
#include "game/lines.h"
#include "game/play_steps.h"
#include "game/scan_codes.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"

namespace kx {
namespace {

// Hit boxes in pixels from an object's top-left corner.
constexpr float kShotWidth = 13;   // points x and x + 13
constexpr float kShotHeight = 2;   // points y and y + 2
constexpr float kShipSize = 13;    // points x, x + 13 and y, y + 13
constexpr float kTargetSize = 15;  // open interval from x to x + 15, likewise in y

constexpr float kSpent = 339;  // a laser that hit; shots at or beyond it are not live

void next_shot_slot() {
  game.next_shot_slot = game.next_shot_slot + 1.0f;
  if (game.next_shot_slot > 99.0f) game.next_shot_slot = 0;
}

// Anything but a rocket moves and is drawn as a laser.
bool is_laser(const Shot& s) { return s.kind != 1.0f; }

}  // namespace

// --- firing ------------------------------------------------------------------------------------

void fire_delay_rule() {
  unsigned l = line::fire_delay_steps;
  step(l++, [] {
    if (game.score > 99.0f && game.score < 1000.0f) game.fire_delay = 33;
  });
  step(l++, [] {
    if (game.score > 999.0f) game.fire_delay = 11;
  });
}

void fire_shots() {
  bool laser = false;
  step(line::laser_test, [&] {
    laser = read_port(kScanCodePort) == kSpacePressCode && game.shot_cooldown > game.fire_delay - 1.0f &&
            game.fire_latched == 0.0f;
  });
  if (laser) {
    int s = 0;
    step(line::laser_kind, [&] {
      s = ring_index(game.next_shot_slot);
      if (!error_pending()) game.shots[static_cast<size_t>(s)].kind = 0;
    });
    Shot& shot = game.shots[static_cast<size_t>(s)];
    step(line::laser_sound, [] { play_sound(game.laser_sound); });
    step(line::laser_latch, [] {
      game.fire_latched = 1;
      game.shot_cooldown = 0;
    });
    step(line::laser_side, [] { game.cannon_side = game.cannon_side == 1.0f ? 0.0f : 1.0f; });
    step(line::laser_y, [&] { shot.y = sprite_y(ship_slot) + (game.cannon_side == 0.0f ? 1.0f : 6.0f); });
    step(line::laser_x, [&] { shot.x = sprite_x(ship_slot) + 8.0f; });
    step(line::laser_next, [] { next_shot_slot(); });
  }
  step(line::space_release, [] {
    if (read_port(kScanCodePort) == kSpaceReleaseCode) game.fire_latched = 0;
  });

  bool rocket = false;
  step(line::rocket_test, [&] {
    rocket = read_port(kScanCodePort) == kRPressCode && game.shot_cooldown > game.fire_delay - 1.0f &&
             game.rockets > 0.0f && game.fire_latched == 0.0f;
  });
  if (rocket) {
    int s = 0;
    step(line::rocket_kind, [&] {
      s = ring_index(game.next_shot_slot);
      if (error_pending()) return;
      game.shots[static_cast<size_t>(s)].kind = 1;
      game.rockets = game.rockets - 1.0f;
    });
    Shot& shot = game.shots[static_cast<size_t>(s)];
    step(line::rocket_sound, [] { play_sound(game.rocket_sound); });
    step(line::rocket_latch, [] {
      game.fire_latched = 1;
      game.shot_cooldown = 0;
    });
    // Rockets leave the cannon alternation alone.
    step(line::rocket_place, [&] {
      shot.y = sprite_y(ship_slot) + 2.0f;
      shot.x = sprite_x(ship_slot) + 8.0f;
    });
    step(line::rocket_next, [] { next_shot_slot(); });
  }
  // Either release re-arms both weapons.
  step(line::r_release, [] {
    if (read_port(kScanCodePort) == kRReleaseCode) game.fire_latched = 0;
  });
}

void cooldown_count() {
  step(line::cooldown, [] {
    if (game.shot_cooldown < game.fire_delay) game.shot_cooldown = game.shot_cooldown + 1.0f;
  });
}

// --- hits --------------------------------------------------------------------------------------

void advance_shot(int i) {
  Shot& s = game.shots[static_cast<size_t>(i)];
  bool live = false;
  step(line::shot_move, [&] {
    live = s.x < kSpent;
    if (live) s.x = s.x + (is_laser(s) ? 2.0f : 0.5f);
  });
  if (live) step(line::shot_stamp, [&] { sprite_draw_at(is_laser(s) ? laser_slot : rocket_slot, s.x, s.y, 1); });
}

namespace {

// The hit loop makes 10,000 shot and 10,000 ship tests per iteration, and almost none of them
// hold. So that each costs next to nothing, the asteroids are filed in 8-pixel columns and
// rows: an asteroid is in every column from that of x to that of x + 15, and likewise in
// rows. A point strictly inside the interval lies in one of those columns (the column of a
// value never decreases as the value grows, clamping at both ends included), so the
// asteroids a shot can meet are among those filed where its points lie. Only those get the
// span test itself, in slot order, with the very float sums it always makes: the outcomes
// and their order are those of testing every pair.
using SlotSet = std::array<uint64_t, 2>;  // bit a: asteroid slot a

constexpr int kCells = 64;  // 8-pixel cells from -64; one more at each end for the rest
constexpr float kCellFrom = -64;

int cell_of(float v) {
  if (!(v >= kCellFrom)) return 0;  // NaN too: a NaN meets nothing, any cell will do
  if (v >= kCellFrom + 8.0f * kCells) return kCells + 1;
  // Not negative here, so the conversion rounds down.
  return static_cast<int>((v - kCellFrom) / 8.0f) + 1;
}

void add(SlotSet& set, int a) { set[static_cast<size_t>(a >> 6)] |= uint64_t{1} << (a & 63); }
void remove(SlotSet& set, int a) { set[static_cast<size_t>(a >> 6)] &= ~(uint64_t{1} << (a & 63)); }
bool has(const SlotSet& set, int a) { return (set[static_cast<size_t>(a >> 6)] >> (a & 63)) & 1; }
SlotSet operator|(const SlotSet& l, const SlotSet& r) { return {l[0] | r[0], l[1] | r[1]}; }
SlotSet operator&(const SlotSet& l, const SlotSet& r) { return {l[0] & r[0], l[1] & r[1]}; }

// The lowest slot above `after` in the set, or -1.
int next_in(const SlotSet& set, int after) {
  const int from = after + 1;
  if (from < 64) {
    const uint64_t low = set[0] & (~uint64_t{0} << from);
    if (low) return __builtin_ctzll(low);
  }
  const uint64_t high = from <= 64 ? set[1] : set[1] & (~uint64_t{0} << (from - 64));
  return high ? 64 + __builtin_ctzll(high) : -1;
}

struct AsteroidFile {
  std::array<SlotSet, kCells + 2> columns{}, rows{};
  std::array<std::array<int, 4>, kRingSize> where{};  // first and last column, first and last row
  SlotSet ship{};                                      // the asteroids the ship meets
  float ship_x = 0, ship_y = 0;

  void file(int a) {
    const Asteroid& r = game.asteroids[static_cast<size_t>(a)];
    std::array<int, 4>& w = where[static_cast<size_t>(a)];
    w = {cell_of(r.x), cell_of(r.x + kTargetSize), cell_of(r.y), cell_of(r.y + kTargetSize)};
    for (int c = w[0]; c <= w[1]; ++c) add(columns[static_cast<size_t>(c)], a);
    for (int c = w[2]; c <= w[3]; ++c) add(rows[static_cast<size_t>(c)], a);
    if (span_meets(ship_x, kShipSize, r.x, kTargetSize) && span_meets(ship_y, kShipSize, r.y, kTargetSize))
      add(ship, a);
    else
      remove(ship, a);
  }
  void refile(int a) {
    const std::array<int, 4>& w = where[static_cast<size_t>(a)];
    for (int c = w[0]; c <= w[1]; ++c) remove(columns[static_cast<size_t>(c)], a);
    for (int c = w[2]; c <= w[3]; ++c) remove(rows[static_cast<size_t>(c)], a);
    file(a);
  }
  void file_all(float x, float y) {
    columns.fill({});
    rows.fill({});
    ship = {};
    ship_x = x;
    ship_y = y;
    for (int a = 0; a < kRingSize; ++a) file(a);
  }
  // The asteroids the shot may meet: filed where both a horizontal and a vertical point lie.
  SlotSet near(const Shot& s) const {
    const SlotSet across = columns[static_cast<size_t>(cell_of(s.x))] | columns[static_cast<size_t>(cell_of(s.x + kShotWidth))];
    const SlotSet down = rows[static_cast<size_t>(cell_of(s.y))] | rows[static_cast<size_t>(cell_of(s.y + kShotHeight))];
    return across & down;
  }
};

AsteroidFile asteroid_file;

bool shot_meets(const Shot& s, const Asteroid& a) {
  return span_meets(s.x, kShotWidth, a.x, kTargetSize) && span_meets(s.y, kShotHeight, a.y, kTargetSize);
}

void shot_hits(Shot& s, Asteroid& a) {
  step(line::shot_hit_sound, [] { play_sound(game.explosion_sound); });
  // A laser is spent; a rocket flies on.
  step(line::shot_hit_spent, [&] {
    if (s.kind == 0.0f) s.x = kSpent;
  });
  step(line::shot_hit_free, [&] { a.x = -17; });
  step(line::shot_hit_score, [] { game.score = game.score + 1.0f; });
}

void ship_crashes(Asteroid& a) {
  step(line::crash_sound, [] { play_sound(game.hit_sound); });
  step(line::crash_health, [] { game.health = game.health - static_cast<float>(round_to_int16(game.collision_damage)); });
  step(line::crash_damage_grow, [] {
    if (game.collision_damage < 10.0f) game.collision_damage = game.collision_damage * 1.25f;
  });
  step(line::crash_damage_cap, [] {
    if (game.collision_damage > 10.0f) game.collision_damage = 10;
  });
  step(line::crash_free, [&] { a.x = -17; });
}

}  // namespace

void hit_loop() {
  AsteroidFile& f = asteroid_file;
  // The ship does not move during the loop.
  f.file_all(sprite_x(ship_slot), sprite_y(ship_slot));
  for (int i = 0; i < kRingSize; ++i) {
    Shot& s = game.shots[static_cast<size_t>(i)];
    SlotSet near = f.near(s);
    // Asteroid by asteroid: the shot, then the ship. Only those near the shot or on the
    // ship can change anything.
    for (int a = next_in(near | f.ship, -1); a >= 0; a = next_in(near | f.ship, a)) {
      Asteroid& r = game.asteroids[static_cast<size_t>(a)];
      if (has(near, a) && shot_meets(s, r)) {
        shot_hits(s, r);
        f.refile(a);
        near = f.near(s);  // a spent laser stands elsewhere now
      }
      if (has(f.ship, a)) {
        ship_crashes(r);
        f.refile(a);
      }
    }
    advance_shot(i);
  }
}

// --- power-ups ---------------------------------------------------------------------------------

void powerup_pickup() {
  for (size_t k = 0; k < powerup_slots.size(); ++k) {
    const float slot = powerup_slots[k];
    bool meets = false;
    step(line::pickup_test, [&] {
      meets = span_meets(sprite_x(ship_slot), kShipSize, sprite_x(slot), kTargetSize) &&
              span_meets(sprite_y(ship_slot), kShipSize, sprite_y(slot), kTargetSize);
    });
    if (!meets) continue;
    step(line::pickup_sound, [] { play_sound_file("KXPS"); });
    step(line::pickup_effect, [&] {
      switch (k) {
        case 0: game.rockets = game.rockets + 1.0f; break;
        case 1: game.rockets = game.rockets + 2.0f; break;
        case 2: game.health = game.health + 50.0f; break;
        case 3:
          if (game.health < 100.0f) game.health = 100;
          break;
        case 4: game.collision_damage = game.collision_damage / 2.0f; break;
        default: game.score = game.score + static_cast<float>(round_to_int16(5.0f * random_number()) + 10); break;
      }
    });
    // Parked left of the screen, from where the spawn may bring the kind back.
    step(line::pickup_park, [&] { sprite_place(slot, -17, sprite_y(slot)); });
  }
}

void powerup_drift() {
  for (float slot : powerup_slots) step(line::powerup_drift, [&] { sprite_move(slot, -0.25f, 0); });
}

}  // namespace kx
