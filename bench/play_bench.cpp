// One play iteration with 100 live shots and 100 live asteroids, and the hit loop alone, on
// the headless backend: pictures made in memory, the state of a busy moment of play.
#include <benchmark/benchmark.h>

#include "bench/busy_moment.h"
#include "game/play_steps.h"

namespace {

using namespace kx;
using kx::bench::Busy;

void BM_PlayIteration(benchmark::State& state) {
  Busy busy(-1);  // the counter never equals it: no frame is presented
  for (auto _ : state) {
    busy.reset();
    play_iteration();
    benchmark::ClobberMemory();
  }
  state.counters["score"] = game.score;  // stays 0: nothing hits
}
BENCHMARK(BM_PlayIteration);

void BM_PlayIterationPresenting(benchmark::State& state) {
  Busy busy(0);  // every iteration draws the asteroids and presents
  for (auto _ : state) {
    busy.reset();
    play_iteration();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlayIterationPresenting);

void BM_HitLoop(benchmark::State& state) {
  Busy busy(-1);
  for (auto _ : state) {
    busy.reset();
    hit_loop();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HitLoop);

}  // namespace
