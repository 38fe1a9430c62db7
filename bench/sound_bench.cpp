// Loading sounds: decoding speed, and the memory a loaded sound holds once it is in
// OpenAL's buffer (OpenAL Soft's null output).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/backends/desktop/openal_device.h"
#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "tests/support/sound_fixtures.h"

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
