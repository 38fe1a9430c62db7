// One boss fight iteration with 100 live shots and 100 live boss shots, no frame presented,
// from the busy moment of play with the boss and its shot picture added.
#include <benchmark/benchmark.h>

#include "bench/busy_moment.h"
#include "game/boss.h"

namespace {

using namespace kx;
using kx::bench::Busy;

// The boss low on the right, out of the shots' rows; its shots in a band right of the ship,
// out of its reach: nothing hits, so every iteration runs all the tests, moves and stamps.
struct Fight : Busy {
  std::array<BossShot, kRingSize> boss_shots{};
  std::array<SpriteSlot, kSpriteSlotCount> fight_slots{};

  Fight() : Busy(-1) {
    sprite_from_image(boss_slot, bench::picture(17, 16, 0xFF8E4CB8u, true));
    sprite_from_image(boss_shot_slot, bench::picture(8, 3, 0xFFFF8A20u, false));
    sprite_place(boss_slot, 303, 150);
    sprite_place(boss_shot_slot, 320, 0);
    for (int j = 0; j < kRingSize; ++j) {
      const float f = static_cast<float>(j);
      game.boss_shots[static_cast<size_t>(j)] = BossShot{100 + 2 * f, 120 + static_cast<float>(j % 10) * 4};
    }
    game.boss_health = 100;
    boss_shots = game.boss_shots;
    fight_slots = sprite_slots;
  }
  void reset_fight() {
    reset();
    game.boss_shots = boss_shots;
    game.boss_health = 100;
    sprite_slots = fight_slots;
  }
};

void BM_BossFightIteration(benchmark::State& state) {
  Fight fight;
  int decided = 0;
  for (auto _ : state) {
    fight.reset_fight();
    decided += boss_fight_iteration() != BossOutcome::none;
    benchmark::ClobberMemory();
  }
  state.counters["decided"] = decided;  // stays 0: neither side falls
  state.counters["boss_health"] = game.boss_health;
}
BENCHMARK(BM_BossFightIteration);

void BM_BossFightHits(benchmark::State& state) {
  Fight fight;
  for (auto _ : state) {
    fight.reset_fight();
    boss_fight_hits();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BossFightHits);

}  // namespace
