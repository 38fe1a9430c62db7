// Loading sounds: decoding speed, the peak memory of decoding, and the memory a loaded
// sound holds once it is in OpenAL's buffer (OpenAL Soft's null output).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "platform/backends/desktop/openal_device.h"
#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "tests/support/encoded_sounds.h"
#include "tests/support/sound_fixtures.h"

// Every C++ allocation of this program is counted, so that the peak of a decode shows.
std::atomic<size_t> g_live_bytes{0};
std::atomic<size_t> g_peak_bytes{0};

void* counted_alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const size_t live = g_live_bytes += malloc_usable_size(p);
  size_t peak = g_peak_bytes.load();
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void counted_free(void* p) {
  if (!p) return;
  g_live_bytes -= malloc_usable_size(p);
  std::free(p);
}

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

using namespace kx;
using namespace kx::testing;

constexpr int kSeconds = 10;

void decode(benchmark::State& state, int rate, int channels) {
  const std::vector<uint8_t> file =
      wav_bytes(tone(int64_t{rate} * kSeconds, channels, rate), channels, rate);
  for (auto _ : state) {
    detail::DecodedSound d;
    benchmark::DoNotOptimize(detail::decode_sound(file.data(), file.size(), d));
  }
  state.counters["sound_seconds_per_second"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeWavStereo44100(benchmark::State& state) { decode(state, 44100, 2); }
void BM_DecodeWavStereo22050Resampled(benchmark::State& state) { decode(state, 22050, 2); }
void BM_DecodeWavMono48000Resampled(benchmark::State& state) { decode(state, 48000, 1); }
BENCHMARK(BM_DecodeWavStereo44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWavStereo22050Resampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWavMono48000Resampled)->Unit(benchmark::kMillisecond);

// The highest C++ heap of decoding a minute of stereo music at 44100 Hz, above what was
// held before, against the bytes of the samples it gives: 1 means no spare copy and no
// spare capacity at any moment.
void peak_of_decode(benchmark::State& state,
                    const std::function<std::vector<uint8_t>(const std::vector<int16_t>&)>& encode) {
  const std::vector<uint8_t> file = encode(tone(44100 * 60, 2, 44100));
  double ratio = 0;
  for (auto _ : state) {
    detail::DecodedSound d;
    const size_t before = g_live_bytes.load();
    g_peak_bytes = before;
    benchmark::DoNotOptimize(detail::decode_sound(file.data(), file.size(), d));
    const double held = static_cast<double>(d.samples.size() * sizeof(int16_t));
    ratio = static_cast<double>(g_peak_bytes.load() - before) / std::max(held, 1.0);
  }
  state.counters["peak_over_samples"] = ratio;
}

void BM_DecodePeakMemoryMp3(benchmark::State& state) {
  peak_of_decode(state, [](const std::vector<int16_t>& s) { return mp3_bytes(s, 2, 44100); });
}
void BM_DecodePeakMemoryOgg(benchmark::State& state) {
  peak_of_decode(state, [](const std::vector<int16_t>& s) { return ogg_bytes(s, 2, 44100); });
}
BENCHMARK(BM_DecodePeakMemoryMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeakMemoryOgg)->Unit(benchmark::kMillisecond);

size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Heap held per second of a loaded stereo sound at 44100 Hz, ours and OpenAL's together:
// one copy of the samples is 176400 bytes a second.
void BM_LoadSoundHeldMemoryOpenAl(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  int code = 0;
  std::unique_ptr<SoundDevice> device = open_openal_device(code);
  if (!device) {
    state.SkipWithError("no OpenAL device");
    return;
  }
  TempDir dir;
  const std::string file = dir.file("MUSIC");
  write_bytes(file, wav_bytes(tone(44100 * kSeconds, 2, 44100), 2, 44100));
  HeadlessBackend b;
  b.sound_device = device.get();
  install_backend(b);
  double held = 0;
  // As a program, so that its end lets the device's voices go before the device goes.
  run_program_logic([&] {
    for (auto _ : state) {
      const size_t before = heap_in_use();
      const SoundHandle h = load_sound(file);
      held = static_cast<double>(heap_in_use()) - static_cast<double>(before);
      state.PauseTiming();
      close_sound(h);
      state.ResumeTiming();
    }
  });
  state.counters["held_bytes_per_sound_second"] = held / kSeconds;
}
BENCHMARK(BM_LoadSoundHeldMemoryOpenAl)->Unit(benchmark::kMillisecond);

}  // namespace
