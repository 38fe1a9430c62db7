// Firing, the hit loop and the power-ups on the real game_main: when shots leave, the latch,
// the cannons, the span test's edges, who takes an asteroid, the collision damage and the
// six power-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/play_steps.h"
#include "tests/game/play_scenario.h"

namespace kx {
namespace {

using namespace testing;

// A shot fired in iteration n of play: its slot and kind, as it stood in that frame.
struct Fired {
  int iteration;
  int slot;
  float kind;
  float dx, dy;  // against the ship's corner
};

// Records each shot as it appears in its slot (a new x at the ship's x + 8, moved once).
struct ShotLog {
  std::vector<Fired> fired;
  float last_slot = 0;
  void look(int n) {
    if (game.next_shot_slot == last_slot) return;
    const int s = static_cast<int>(last_slot);
    const Shot& shot = game.shots[static_cast<size_t>(s)];
    fired.push_back({n, s, shot.kind, shot.x - ship_x(), shot.y - ship_y()});
    last_slot = game.next_shot_slot;
  }
  std::vector<int> iterations() const {
    std::vector<int> v;
    for (const Fired& f : fired) v.push_back(f.iteration);
    return v;
  }
};

// --- when shots leave --------------------------------------------------------------------------

TEST(Firing, FireDelayFromTheScore) {
  struct Case {
    float score, delay_before, delay_after;
  };
  const std::vector<Case> cases = {
      {0, 55, 55}, {99, 55, 55}, {100, 55, 33}, {999, 55, 33}, {1000, 55, 11}, {1000, 33, 11},
      {50, 33, 33},  // it never rises again within a game
      {50, 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.score) + " from " + ::testing::PrintToString(c.delay_before));
    HeadlessBackend b;
    float delay = -1;
    run_headless(b, [&] {
      game = GameVariables{};
      game.score = c.score;
      game.fire_delay = c.delay_before;
      fire_delay_rule();
      delay = game.fire_delay;
    });
    EXPECT_EQ(delay, c.delay_after);
  }
}

// Space pressed and released in turn, one event per iteration (presses read in even
// iterations): the first shot leaves in iteration 56, and shots are never closer than the
// fire delay.
TEST(Firing, FirstShotInIteration56AndNeverCloserThanTheDelay) {
  struct Case {
    float score;  // set before the second iteration
    float delay;
    std::vector<int> first;
  };
  const std::vector<Case> cases = {
      {0, 55, {56, 112, 168}},
      {100, 33, {34, 68, 102}},  // the next press after 33 iterations comes one later
      {1000, 11, {12, 24, 36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    PlayRun run;
    ShotLog log;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        game.score = c.score;
        game.score_at_last_boss = c.score;  // no boss fight
      }
      log.look(n);
      if (n % 2 == 1) key_press(kScanSpace);
      else key_release(kScanSpace);
      if (n == 200) request_stop();
    };
    run.go();
    const std::vector<int> at = log.iterations();
    ASSERT_GE(at.size(), c.first.size());
    EXPECT_EQ(std::vector<int>(at.begin(), at.begin() + static_cast<long>(c.first.size())), c.first);
    for (size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], c.delay) << "shots " << i - 1 << " and " << i;
      EXPECT_LE(at[i] - at[i - 1], c.delay + 1) << "shots " << i - 1 << " and " << i;
    }
  }
}

// Scripts of key events (fed in the frame given, read in the next iteration) and the shots
// they fire in 200 iterations.
TEST(Firing, TheLatch) {
  struct Event {
    int frame;
    int scan;
    bool down;
  };
  struct Case {
    const char* name;
    float rockets;
    std::vector<Event> events;
    std::vector<int> shots;  // iterations
    std::vector<float> kinds;
  };
  const std::vector<Case> cases = {
      {"holding Space fires once", 0, {{1, kScanSpace, true}}, {56}, {0}},
      {"releasing Space re-arms it", 0, {{1, kScanSpace, true}, {70, kScanSpace, false}, {71, kScanSpace, true}},
       {56, 111}, {0, 0}},
      {"a press before the release is read does nothing",
       0, {{1, kScanSpace, true}, {70, kScanSpace, false}, {120, kScanSpace, true}}, {56, 121}, {0, 0}},
      {"releasing R re-arms the laser", 0,
       {{1, kScanSpace, true}, {60, kScanR, true}, {61, kScanR, false}, {62, kScanSpace, true}}, {56, 111}, {0, 0}},
      {"releasing Space re-arms the rocket", 1,
       {{1, kScanSpace, true}, {60, kScanSpace, false}, {61, kScanR, true}}, {56, 111}, {0, 1}},
      {"R without rockets neither fires nor latches", 0, {{1, kScanR, true}, {40, kScanSpace, true}}, {56}, {0}},
      {"R with a rocket fires one", 1, {{1, kScanR, true}}, {56}, {1}},
      {"holding R fires one of three rockets", 3, {{1, kScanR, true}}, {56}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run;
    ShotLog log;
    float rockets_left = -1;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        game.rockets = c.rockets;
      }
      log.look(n);
      for (const Event& e : c.events)
        if (e.frame == n) {
          if (e.down) key_press(e.scan);
          else key_release(e.scan);
        }
      if (n == 200) {
        rockets_left = game.rockets;
        request_stop();
      }
    };
    run.go();
    EXPECT_EQ(log.iterations(), c.shots);
    std::vector<float> kinds;
    float rockets_fired = 0;
    for (const Fired& f : log.fired) {
      kinds.push_back(f.kind);
      rockets_fired += f.kind;
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(rockets_left, c.rockets - rockets_fired);
  }
}

// Lasers alternate between the cannons at y + 6 and y + 1, starting with + 6; rockets leave at
// y + 2 and leave the alternation alone; every shot starts at x + 8 (seen moved once: a laser
// 2 pixels, a rocket half a pixel). The shot ring wraps from 99 to 0.
TEST(Firing, CannonsRocketsAndTheShotRing) {
  PlayRun run;
  ShotLog log;
  // Each key held until its shot has left, then released; the next one pressed after that.
  const std::vector<int> keys = {kScanSpace, kScanSpace, kScanR, kScanSpace, kScanR, kScanR, kScanSpace};
  size_t next_key = 0;
  bool down = false;
  size_t shots_seen = 0;
  std::vector<float> sounds;  // laser starts, rocket starts after the run
  run.each = [&](int n, const CapturedFrame&) {
    if (n == 1) {
      quiet_field();
      game.score = game.score_at_last_boss = 1000;
      game.rockets = 3;
      game.next_shot_slot = 98;
      log.last_slot = 98;
    }
    log.look(n);
    if (n > 1 && next_key < keys.size()) {
      if (!down) {
        key_press(keys[next_key]);
        down = true;
      } else if (log.fired.size() > shots_seen) {
        key_release(keys[next_key++]);
        shots_seen = log.fired.size();
        down = false;
      }
    }
    if (n == 300) {
      sounds = {static_cast<float>(starts_of(run.b, game.laser_sound)),
                static_cast<float>(starts_of(run.b, game.rocket_sound))};
      request_stop();
    }
  };
  run.go();
  struct Want {
    int slot;
    float kind, dx, dy;
  };
  const std::vector<Want> want = {
      {98, 0, 10, 6}, {99, 0, 10, 1}, {0, 1, 8.5f, 2}, {1, 0, 10, 6}, {2, 1, 8.5f, 2}, {3, 1, 8.5f, 2}, {4, 0, 10, 1},
  };
  ASSERT_EQ(log.fired.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log.fired[i].slot, want[i].slot);
    EXPECT_EQ(log.fired[i].kind, want[i].kind);
    EXPECT_EQ(log.fired[i].dx, want[i].dx);
    EXPECT_EQ(log.fired[i].dy, want[i].dy);
  }
  EXPECT_EQ(sounds, (std::vector<float>{4, 3}));
}

// --- the span test -----------------------------------------------------------------------------

TEST(SpanTest, StrictEdgesInFloat) {
  struct Case {
    float p, w, q;
    bool meets;
  };
  const std::vector<Case> cases = {
      {20, 13, 33, false},  // right point on the target's left edge
      {20, 13, 32, true},   // right point just inside
      {20, 13, 20, true},   // same x: through the right point
      {20, 13, 5, false},   // left point on the target's right edge
      {20, 13, 6, true},    // left point just inside
      {20, 2, 22, false},   // a shot's lower point on the top edge
      {20, 2, 21, true},
      {20, 2, 18, true},    // both points inside
      {20, 0, 20, false},   // a point on the edge meets nothing
      {16777216, 1, 16777200, false},  // 16777216 + 1 is 16777216 in float, not inside
      {16777214, 1, 16777200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p) + " " + ::testing::PrintToString(c.w) + " " + ::testing::PrintToString(c.q));
    EXPECT_EQ(span_meets(c.p, c.w, c.q, 15), c.meets);
  }
}

// A laser from the ship at (12, 90) leaves at (20, 96) and moves 2 per iteration; an asteroid
// that stays put far ahead of the ship is hit in the iteration the span test first holds.
TEST(SpanTest, ShotAgainstAnAsteroidInPlay) {
  struct Case {
    float x, y;
    int after;  // iterations after the firing one; -1: never within 60
  };
  const std::vector<Case> cases = {
      {72, 90, 20},   // x + 13 = 73 passes 72 at 60
      {73, 90, 21},   // at 60 the right point is on the edge
      {72, 97, 20},   // the lower point 98 inside
      {72, 98, -1},   // the lower point on the top edge
      {72, 82, 20},   // y 96 inside
      {72, 81, -1},   // y 96 on the bottom edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.x) + ", " + ::testing::PrintToString(c.y));
    PlayRun run;
    int fired = -1, hit = -1;
    float score_at_hit = -1;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        still_asteroid(40, c.x, c.y);
        key_press(kScanSpace);
      }
      if (fired < 0 && game.next_shot_slot == 1) fired = n;
      if (hit < 0 && game.asteroids[40].x == -17) {
        hit = n;
        score_at_hit = game.score;
      }
      if (n == 56 + 61) request_stop();
    };
    run.go();
    EXPECT_EQ(fired, 56);
    EXPECT_EQ(hit < 0 ? -1 : hit - fired, c.after);
    if (c.after >= 0) {
      EXPECT_EQ(score_at_hit, 1.0f);
      EXPECT_EQ(game.shots[0].x, 339.0f);  // spent, not moved on
    }
  }
}

// --- who takes an asteroid ---------------------------------------------------------------------

// An asteroid on the ship and shots on the asteroid, all put in place for one iteration.
TEST(Hits, ShotSlotZeroBeforeTheShipBeforeTheOtherSlots) {
  struct ShotAt {
    int slot;
    float kind;
  };
  struct Case {
    const char* name;
    std::vector<ShotAt> shots;
    std::vector<float> asteroids_y;  // asteroids at the ship's x + 10, these y
    float score, health;             // after the iteration
    std::vector<float> shots_x;      // after the iteration
  };
  const float x = 52;  // the shot's place: over the asteroid at 50
  const std::vector<Case> cases = {
      {"slot 0 wins", {{0, 0}}, {90}, 1, 100, {339}},
      {"the ship wins over slot 1", {{1, 0}}, {90}, 0, 90, {x + 2}},
      {"the ship wins over slot 99", {{99, 0}}, {90}, 0, 90, {x + 2}},
      {"slot 0 takes it before slot 1", {{0, 0}, {1, 0}}, {90}, 1, 100, {339, x + 2}},
      {"a laser takes one of two", {{0, 0}}, {90, 89}, 1, 90, {339}},
      {"a rocket takes both", {{0, 1}}, {90, 89}, 2, 100, {x + 0.5f}},
      {"a rocket in slot 5 loses both to the ship", {{5, 1}}, {90, 89}, 0, 80, {x + 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run;
    float score = -1, health = -1;
    std::vector<float> xs;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        sprite_place(2, 40, 90);
        for (size_t i = 0; i < c.asteroids_y.size(); ++i) still_asteroid(10 + static_cast<int>(i), 50, c.asteroids_y[i]);
        for (const ShotAt& s : c.shots) game.shots[static_cast<size_t>(s.slot)] = Shot{x, 96, s.kind};
      }
      if (n == 2) {
        score = game.score;
        health = game.health;
        for (const ShotAt& s : c.shots) xs.push_back(game.shots[static_cast<size_t>(s.slot)].x);
        request_stop();
      }
    };
    run.go();
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(health, c.health);
    EXPECT_EQ(xs, c.shots_x);
  }
}

// The hit loop as written, pair by pair: what the game's loop must come to, whatever it
// skips. Shots move as the shot advance moves them.
struct Outcome {
  float score, health, damage;
  std::vector<float> shots_x, asteroids_x;
  int explosions, crashes;
  bool operator==(const Outcome&) const = default;
};

Outcome pair_by_pair(GameVariables g, float ship_x, float ship_y) {
  Outcome o{};
  for (Shot& s : g.shots) {
    for (Asteroid& a : g.asteroids) {
      if (span_meets(s.x, 13, a.x, 15) && span_meets(s.y, 2, a.y, 15)) {
        ++o.explosions;
        if (s.kind == 0) s.x = 339;
        a.x = -17;
        g.score = g.score + 1;
      }
      if (span_meets(ship_x, 13, a.x, 15) && span_meets(ship_y, 13, a.y, 15)) {
        ++o.crashes;
        g.health = g.health - static_cast<float>(std::nearbyint(g.collision_damage));
        if (g.collision_damage < 10) g.collision_damage = g.collision_damage * 1.25f;
        if (g.collision_damage > 10) g.collision_damage = 10;
        a.x = -17;
      }
    }
    if (s.x < 339) s.x = s.x + (s.kind == 1 ? 0.5f : 2.0f);
  }
  o.score = g.score;
  o.health = g.health;
  o.damage = g.collision_damage;
  for (const Shot& s : g.shots) o.shots_x.push_back(s.x);
  for (const Asteroid& a : g.asteroids) o.asteroids_x.push_back(a.x);
  return o;
}

// 100 shots and 100 asteroids crowded around the ship: many hits, rockets through several
// asteroids, lasers spent early, crashes between them.
TEST(Hits, SameOutcomesAsThePairByPairLoop) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    PlayRun run;
    Outcome want{}, got{};
    int explosions_before = 0, crashes_before = 0;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        sprite_place(2, 40, 90);
        game.collision_damage = seed % 2 ? 10.0f : 2.5f;
        unsigned r = seed * 2654435761u;
        auto next = [&](int range) {
          r = r * 1103515245u + 12345u;
          return static_cast<float>((r >> 8) % static_cast<unsigned>(range));
        };
        for (Asteroid& a : game.asteroids) {
          a = Asteroid{20 + next(200) / 2, 70 + next(100) / 2, 4, -1, 0};
          if (next(10) == 0) a.x = -17;
        }
        for (Shot& s : game.shots) {
          s = Shot{10 + next(240) / 2, 70 + next(100) / 2, next(3) == 0 ? 1.0f : 0.0f};
          if (next(10) == 0) s.x = next(2) ? 339.0f : 340.0f;
        }
        want = pair_by_pair(game, 40, 90);
        explosions_before = starts_of(run.b, game.explosion_sound);
        crashes_before = starts_of(run.b, game.hit_sound);
      }
      if (n == 2) {
        got = Outcome{game.score, game.health, game.collision_damage, {}, {}, 0, 0};
        for (const Shot& s : game.shots) got.shots_x.push_back(s.x);
        for (const Asteroid& a : game.asteroids) got.asteroids_x.push_back(a.x);
        got.explosions = starts_of(run.b, game.explosion_sound) - explosions_before;
        got.crashes = starts_of(run.b, game.hit_sound) - crashes_before;
        request_stop();
      }
    };
    run.go();
    EXPECT_GT(want.explosions, 5);
    EXPECT_GT(want.crashes, 0);
    EXPECT_EQ(got.score, want.score);
    EXPECT_EQ(got.health, want.health);
    EXPECT_EQ(got.damage, want.damage);
    EXPECT_EQ(got.shots_x, want.shots_x);
    EXPECT_EQ(got.asteroids_x, want.asteroids_x);
    EXPECT_EQ(got.explosions, want.explosions);
    EXPECT_EQ(got.crashes, want.crashes);
  }
}

// An asteroid put on the ship in each iteration: what each collision costs and what the
// damage grows to.
TEST(Hits, CollisionDamage) {
  struct Case {
    float damage;
    std::vector<float> costs;
    float after;
  };
  const std::vector<Case> cases = {
      {10, {10, 10, 10}, 10},     // at exactly 10 it does not grow
      {5, {5, 6, 8, 10, 10}, 10}, // 5, 6.25, 7.8125, 9.765625, then capped
      {2.5f, {2}, 3.125f},
      {0.625f, {1}, 0.78125f},
      {0.3125f, {0}, 0.390625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    PlayRun run;
    std::vector<float> costs;
    float damage_after = -1, health_before = 0;
    int hit_sounds = 0;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        game.collision_damage = c.damage;
      } else {
        costs.push_back(health_before - game.health);
      }
      if (n == static_cast<int>(c.costs.size()) + 1) {
        damage_after = game.collision_damage;
        hit_sounds = starts_of(run.b, game.hit_sound);
        request_stop();
        return;
      }
      health_before = game.health;
      still_asteroid(30, ship_x(), ship_y());
    };
    run.go();
    EXPECT_EQ(costs, c.costs);
    EXPECT_EQ(damage_after, c.after);
    EXPECT_EQ(hit_sounds, static_cast<int>(c.costs.size()));
  }
}

// --- power-ups ---------------------------------------------------------------------------------

TEST(PowerUps, EachKindsEffect) {
  struct Case {
    int kind;
    float health, rockets, damage;           // before
    float health_after, rockets_after, damage_after;
    bool score_bonus;
  };
  const std::vector<Case> cases = {
      {0, 100, 0, 10, 100, 1, 10, false},
      {1, 100, 1, 10, 100, 3, 10, false},
      {2, 100, 0, 10, 150, 0, 10, false},  // no upper limit
      {2, 120, 0, 10, 170, 0, 10, false},
      {3, 40, 0, 10, 100, 0, 10, false},
      {3, 100, 0, 10, 100, 0, 10, false},
      {3, 150, 0, 10, 150, 0, 10, false},
      {4, 100, 0, 10, 100, 0, 5, false},
      {4, 100, 0, 0.625f, 100, 0, 0.3125f, false},  // no lower limit
      {5, 100, 0, 10, 100, 0, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.kind) + " at health " + ::testing::PrintToString(c.health));
    PlayRun run;
    GameVariables after{};
    float slot_x = 0, next_draw = 0;
    // The iteration draws the spawn roll, the power-up roll and then, for kind 5, the bonus:
    // one that 4 x r or 6 x r would round otherwise.
    std::vector<float> d;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        game.health = c.health;
        game.rockets = c.rockets;
        game.collision_damage = c.damage;
        sprite_place(static_cast<float>(7 + c.kind), ship_x() + 5, ship_y() - 5);
        d = stand_before(4, [](const float* r) {
          const float bonus = round_even(5.0f * r[2]);
          return r[0] > 0.001f && r[1] > 0.001f && bonus != round_even(4.0f * r[2]) &&
                 bonus != round_even(6.0f * r[2]);
        });
      }
      if (n == 2) {
        after = game;
        slot_x = sprite_slots[static_cast<size_t>(7 + c.kind)].x1;
        next_draw = random_number();
        request_stop();
      }
    };
    run.go();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(after.health, c.health_after);
    EXPECT_EQ(after.rockets, c.rockets_after);
    EXPECT_EQ(after.collision_damage, c.damage_after);
    EXPECT_EQ(after.score, c.score_bonus ? round_even(5.0f * d[2]) + 10.0f : 0.0f);
    EXPECT_EQ(next_draw, c.score_bonus ? d[3] : d[2]);
    // Parked at -17 and drifted a quarter pixel in the same iteration.
    EXPECT_EQ(slot_x, -17.25f);
  }
}

// Two kinds on the ship at once are both taken, in kind order; a kind left of the screen is
// never taken, and all six drift a quarter pixel per iteration.
TEST(PowerUps, SeveralAtOnceParkedOnesAndTheDrift) {
  PlayRun run;
  std::vector<float> xs_2, xs_3;
  float rockets = -1, health = -1;
  run.each = [&](int n, const CapturedFrame&) {
    if (n == 1) {
      quiet_field();
      game.health = 60;
      sprite_place(7, ship_x(), ship_y());       // one rocket
      sprite_place(10, ship_x() + 3, ship_y());  // health back to 100
      sprite_place(8, -17, ship_y());            // parked: never met
    }
    if (n == 2 || n == 3)
      for (int s = 7; s <= 12; ++s) (n == 2 ? xs_2 : xs_3).push_back(sprite_slots[static_cast<size_t>(s)].x1);
    if (n == 2) {
      rockets = game.rockets;
      health = game.health;
    }
    if (n == 3) request_stop();
  };
  run.go();
  EXPECT_EQ(rockets, 1.0f);
  EXPECT_EQ(health, 100.0f);
  ASSERT_EQ(xs_2.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(xs_3[i], xs_2[i] - 0.25f) << "slot " << 7 + i;
  EXPECT_EQ(xs_2[0], -17.25f);
  EXPECT_EQ(xs_2[3], -17.25f);
}

}  // namespace
}  // namespace kx
