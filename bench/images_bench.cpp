// The drawing hot path of the game: page copies and put_image, on the headless backend;
// and what load_image spends on a picture whose header claims too much.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"

namespace {

using namespace kx;

// A 320x200 screen with pages 0 and 1, drawing on page 1, automatic presentation off.
struct GameScreen {
  HeadlessBackend backend;
  GameScreen() {
    backend.keep_frames = 0;
    install_backend(backend);
    set_screen(new_image(320, 200, 32));
    set_screen(1, 1);
    display_frame();
  }
  ImageHandle picture(int w, int h, bool with_alpha) {
    ImageHandle im = new_image(w, h, 32);
    // Pixels are stored row-major, one 32-bit word each, so pixel (x, y) sits at index y * w + x,
    // computed in size_t.
    auto& px = detail::image_by_handle(im)->px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t a = 255;
        // Alpha pattern: (x + y) divisible by 4 gives 0; otherwise (7x + y) divisible by 5 gives
        // 128; else 255. For example, (1, 3) gives 0, (0, 5) gives 128 and (1, 0) gives 255, so
        // the sprite mixes transparent, half and opaque pixels.
        if (with_alpha) a = (x + y) % 4 == 0 ? 0 : ((x * 7 + y) % 5 == 0 ? 128 : 255);
        // Alpha goes in the top byte, then x * 13 and y * 29 each masked to one byte, then a fixed
        // low byte. For example, x = 20 gives 260 & 255 = 4.
        px[static_cast<size_t>(y) * w + x] = (a << 24) | (uint32_t(x * 13) & 255) << 16 | (uint32_t(y * 29) & 255) << 8 | 77;
      }
    return im;
  }
};

void BM_CopyPage320x200(benchmark::State& state) {
  GameScreen s;
  for (auto _ : state) {
    copy_page(0, 1);
    benchmark::ClobberMemory();
  }
  // One copy moves 320 * 200 pixels of 4 bytes, which is 256000 bytes.
  state.SetBytesProcessed(state.iterations() * 320 * 200 * 4);
}
BENCHMARK(BM_CopyPage320x200);

void BM_PutImageBackground320x200(benchmark::State& state) {
  GameScreen s;
  const ImageHandle bg = s.picture(320, 200, false);
  // The scrolling background: drawn twice side by side at a fractional offset.
  float x = -0.5f;
  for (auto _ : state) {
    put_image(x, 0, x + 319, 199, bg);
    put_image(x + 320, 0, x + 639, 199, bg);
    benchmark::ClobberMemory();
    // The offset falls by 0.25 each iteration from -0.5 and wraps to 0 once it passes -319, so the
    // two copies always span the screen width at a fractional x.
    x = x < -319 ? 0 : x - 0.25f;
  }
  // Two put_image calls per iteration.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PutImageBackground320x200);

void BM_PutImageFullPage320x200(benchmark::State& state) {
  GameScreen s;
  const ImageHandle bg = s.picture(320, 200, false);
  for (auto _ : state) {
    put_image(0, 0, 319, 199, bg);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutImageFullPage320x200);

void BM_PutImageSprite16x16Alpha(benchmark::State& state) {
  GameScreen s;
  const ImageHandle sprite = s.picture(16, 16, true);
  float x = 10.5f, y = 20;
  for (auto _ : state) {
    put_image(x, y, x + 15, y + 15, sprite);
    benchmark::ClobberMemory();
    // x climbs by 1.25 and wraps to 0.5 after passing 300, so the largest drawn x is 301.25 and
    // the right edge stays within the 320-wide page.
    x = x > 300 ? 0.5f : x + 1.25f;
  }
}
BENCHMARK(BM_PutImageSprite16x16Alpha);

void BM_PutImageSprite16x16Stretched(benchmark::State& state) {
  GameScreen s;
  const ImageHandle sprite = s.picture(16, 16, true);
  for (auto _ : state) {
    // 16 source pixels are stretched over a 24.5-pixel box, a non-integer scale.
    put_image(100, 50, 123.5, 73.5, sprite);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutImageSprite16x16Stretched);

void BM_DisplayFrameHeadless(benchmark::State& state) {
  GameScreen s;
  for (auto _ : state) display_frame();
}
BENCHMARK(BM_DisplayFrameHeadless);

void BM_PrintString40(benchmark::State& state) {
  GameScreen s;
  set_print_mode(2);
  for (auto _ : state) {
    locate_cursor(1, 1);
    print_string("SCORE: 1234  HEALTH: 100  ROCKETS: 5  ", false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintString40);

// How far the resident set grows while `f` runs once, in a child process, in kilobytes.
long rss_growth_kb(const std::function<void()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  // The work runs in a child, so its allocations raise neither the parent's peak nor its heap.
  const pid_t pid = fork();
  if (pid == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    f();
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a peak in kilobytes on Linux, so this is how far f pushed the peak above the
    // level already reached.
    const long grown = after.ru_maxrss - before.ru_maxrss;
    // _exit leaves the child without running the parent's exit handlers or static destructors.
    _exit(write(fds[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
  }
  // With the write end closed here, a child that dies before writing makes read return short
  // rather than block.
  close(fds[1]);
  long grown = -1;
  // Both a failed fork and a short read report -1.
  if (pid < 0 || read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return grown;
}

// A 25-byte GIF whose header claims 16386 by 2050 pixels.
void BM_LoadImageGifHeaderBeyondTheCap(benchmark::State& state) {
  GameScreen s;
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x02, 0x40, 0x02, 0x08, 0, 0, 0,
                                    0x2C, 0, 0, 0, 0, 0x02, 0x40, 0x02, 0x08, 0, 2, 0};
  // mkstemp rewrites the XXXXXX in place, so the name must be a writable array.
  char name[] = "/tmp/kx_bench_gif_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0 || write(fd, gif.data(), gif.size()) != static_cast<ssize_t>(gif.size())) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  for (auto _ : state) benchmark::DoNotOptimize(load_image(name));
  // Measured once, after the timed loop, in a forked child.
  state.counters["rss_growth_kb"] = static_cast<double>(rss_growth_kb([&] { load_image(name); }));
  std::remove(name);
}
BENCHMARK(BM_LoadImageGifHeaderBeyondTheCap)->Unit(benchmark::kMicrosecond);

}  // namespace
