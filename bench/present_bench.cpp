// Hand-off and presentation of one 320x200 frame into a full-screen window on the real
// desktop backend. Needs a display; bench/run_present_bench.sh gives it a 1280x800 Xvfb,
// so the window is 1280x800 and the frame is drawn at 4x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/process_cpu.h"
#include "platform/backend.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/platform.h"

namespace {

using kx::bench::process_cpu_s;

std::vector<uint32_t> g_frame(320 * 200);

void change_frame(uint32_t seed) {
  for (size_t i = 0; i < g_frame.size(); i += 97) g_frame[i] = 0xFF000000u | (seed * 2654435761u + i);
}

// Frames one after another: each hand-off waits for the window to take the frame, and the
// window takes it once it has drawn the one before, so this is the whole pipeline's rate.
void BM_PresentBackToBack(benchmark::State& state) {
  uint32_t n = 0;
  const double cpu0 = process_cpu_s();
  for (auto _ : state) {
    change_frame(++n);
    kx::backend().present(g_frame.data(), 320, 200);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["process_cpu_ms_per_frame"] =
      (process_cpu_s() - cpu0) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentBackToBack)->MinTime(2.0)->UseRealTime();

// The program thread's cost alone: the hand-off to a window that is idle.
void BM_HandOffToIdleWindow(benchmark::State& state) {
  uint32_t n = 0;
  for (auto _ : state) {
    change_frame(++n);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the window has drawn the last one
    const auto t0 = std::chrono::steady_clock::now();
    kx::backend().present(g_frame.data(), 320, 200);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_HandOffToIdleWindow)->UseManualTime()->Iterations(300);

// The same through the program's operation: display_frame of a 320x200 screen.
void BM_DisplayFrame(benchmark::State& state) {
  const kx::ImageHandle screen = kx::new_image(320, 200, 32);
  kx::set_screen(screen);
  float x = 0;
  for (auto _ : state) {
    kx::set_pixel(x, 10, 0xFFFFFFFF);
    x = x >= 319 ? 0 : x + 1;
    kx::display_frame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayFrame)->MinTime(2.0)->UseRealTime();

// The backend's sleep on the program thread: the frame limiter sleeps rests of under 10 ms
// exactly, so the time per call should stay close to the asked one.
void BM_SleepRest(benchmark::State& state) {
  const double ms = static_cast<double>(state.range(0)) / 1000.0;
  for (auto _ : state) kx::backend().sleep_ms(ms);
}
BENCHMARK(BM_SleepRest)->Arg(500)->Arg(2500)->Arg(9000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return kx::run_desktop(argc, argv, [] {
    kx::set_full_screen(2);
    kx::delay_seconds(0.5);  // the window covers the screen by now
    benchmark::RunSpecifiedBenchmarks();
    kx::end_program_silently();
  });
}
