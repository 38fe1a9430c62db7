// Loops that wait for keys on the real desktop backend: a loop paced by limit_frame_rate
// that calls read_key once an iteration (the intro's notice, the title) and the rate it
// reaches; a menu's loop of read_key alone and what it costs the whole process. Each runs
// for a fixed time with no key pressed; a loop of bare 4 ms sleeps (what an empty read_key
// waits) shows what such a wake-up costs on the machine. Needs a display:
// bench/run_desktop_bench.sh gives it an Xvfb.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/process_cpu.h"
#include "platform/backend.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/platform.h"

namespace {

using kx::bench::process_cpu_s;

constexpr double kSeconds = 5;

// Runs `iteration` for kSeconds; reports loops per second and the process's CPU in % of
// one core.
template <typename F>
void run_for_fixed_time(benchmark::State& state, F iteration) {
  for (auto _ : state) {
    using clock = std::chrono::steady_clock;
    const double cpu0 = process_cpu_s();
    const auto t0 = clock::now();
    const auto end = t0 + std::chrono::duration<double>(kSeconds);
    double loops = 0;
    auto now = t0;
    while (now < end) {
      iteration();
      ++loops;
      now = clock::now();
    }
    const double s = std::chrono::duration<double>(now - t0).count();
    state.counters["loops_per_s"] = loops / s;
    state.counters["cpu_pct"] = (process_cpu_s() - cpu0) / s * 100.0;
  }
}

void BM_LimiterAndReadKey(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  run_for_fixed_time(state, [rate] {
    kx::limit_frame_rate(rate);
    benchmark::DoNotOptimize(kx::read_key());
  });
}
BENCHMARK(BM_LimiterAndReadKey)->Arg(60)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime();

void BM_MenuReadKey(benchmark::State& state) {
  run_for_fixed_time(state, [] { benchmark::DoNotOptimize(kx::read_key()); });
}
BENCHMARK(BM_MenuReadKey)->Iterations(1)->UseRealTime();

// The machine's floor for the menu's figure: the backend's bare 4 ms sleep in a loop.
void BM_BareSleep4Ms(benchmark::State& state) {
  run_for_fixed_time(state, [] { kx::backend().sleep_ms(4); });
}
BENCHMARK(BM_BareSleep4Ms)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return kx::run_desktop(argc, argv, [] {
    benchmark::RunSpecifiedBenchmarks();
    kx::end_program_silently();
  });
}
