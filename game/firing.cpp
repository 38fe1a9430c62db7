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
      game.shots[static_cast<size_t>(s)].kind = 0;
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

// The hit loop tests 10,000 shot and 10,000 ship pairs per iteration. Positions change only
// when something hits, so the asteroids' boxes are kept side by side for a whole pass of
// the shot against all 100 slots, and the ship's answer per slot is kept until that slot
// changes. The comparisons are the span test's own, in the same float sums, so every
// answer is the one the pair-by-pair loop would give, in the same order.
struct AsteroidBoxes {
  alignas(32) std::array<float, kRingSize> left, right, top, bottom;  // x, x + 15, y, y + 15
  std::array<uint64_t, 2> ship{};  // bit a: the ship meets asteroid a

  void set(int a, float ship_x, float ship_y) {
    const Asteroid& r = game.asteroids[static_cast<size_t>(a)];
    const size_t i = static_cast<size_t>(a);
    left[i] = r.x;
    right[i] = r.x + kTargetSize;
    top[i] = r.y;
    bottom[i] = r.y + kTargetSize;
    const bool meets = span_meets(ship_x, kShipSize, r.x, kTargetSize) && span_meets(ship_y, kShipSize, r.y, kTargetSize);
    const uint64_t bit = uint64_t{1} << (a & 63);
    ship[static_cast<size_t>(a >> 6)] = meets ? ship[static_cast<size_t>(a >> 6)] | bit : ship[static_cast<size_t>(a >> 6)] & ~bit;
  }

  // Bit a: the shot at (x, y) meets asteroid a.
  std::array<uint64_t, 2> shot_meets(float x, float y) const {
    const float x2 = x + kShotWidth, y2 = y + kShotHeight;
    alignas(32) std::array<uint8_t, kRingSize> m;
    for (size_t a = 0; a < kRingSize; ++a) {
      const bool h = ((left[a] < x) & (x < right[a])) | ((left[a] < x2) & (x2 < right[a]));
      const bool v = ((top[a] < y) & (y < bottom[a])) | ((top[a] < y2) & (y2 < bottom[a]));
      m[a] = static_cast<uint8_t>(h & v);
    }
    std::array<uint64_t, 2> bits{};
    for (size_t a = 0; a < kRingSize; ++a) bits[a >> 6] |= uint64_t{m[a]} << (a & 63);
    return bits;
  }
};

AsteroidBoxes boxes;

// Bits above a, in both words.
std::array<uint64_t, 2> above(std::array<uint64_t, 2> bits, int a) {
  if (a < 63) {
    bits[0] &= ~uint64_t{0} << (a + 1);
  } else {
    bits[0] = 0;
    if (a >= 64) bits[1] &= a - 64 < 63 ? ~uint64_t{0} << (a - 63) : 0;
  }
  return bits;
}

int lowest(const std::array<uint64_t, 2>& bits) {
  if (bits[0]) return __builtin_ctzll(bits[0]);
  if (bits[1]) return 64 + __builtin_ctzll(bits[1]);
  return -1;
}

void shot_hits(Shot& s, Asteroid& a) {
  step(line::shot_hit_sound, [] { play_sound(game.explosion_sound); });
  // A laser is spent; a rocket flies on.
  step(line::shot_hit_spent, [&] {
    if (is_laser(s)) s.x = kSpent;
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
  // The ship does not move during the loop.
  const float ship_x = sprite_x(ship_slot);
  const float ship_y = sprite_y(ship_slot);
  for (int a = 0; a < kRingSize; ++a) boxes.set(a, ship_x, ship_y);

  for (int i = 0; i < kRingSize; ++i) {
    Shot& s = game.shots[static_cast<size_t>(i)];
    std::array<uint64_t, 2> shot = boxes.shot_meets(s.x, s.y);
    // Only slots the shot or the ship meets can change anything; in slot order.
    for (int a = lowest({shot[0] | boxes.ship[0], shot[1] | boxes.ship[1]}); a >= 0;) {
      Asteroid& r = game.asteroids[static_cast<size_t>(a)];
      const uint64_t bit = uint64_t{1} << (a & 63);
      const size_t word = static_cast<size_t>(a >> 6);
      if (shot[word] & bit) {
        const float x_before = s.x;
        shot_hits(s, r);
        boxes.set(a, ship_x, ship_y);
        // A spent laser sits elsewhere now: the rest of the pass tests its new place.
        if (s.x != x_before) shot = above(boxes.shot_meets(s.x, s.y), a);
      }
      if (boxes.ship[word] & bit) {
        ship_crashes(r);
        boxes.set(a, ship_x, ship_y);
      }
      shot = above(shot, a);
      const std::array<uint64_t, 2> rest = above({shot[0] | boxes.ship[0], shot[1] | boxes.ship[1]}, a);
      a = lowest(rest);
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
