// The drawing hot path of the game: page copies and put_image, on the headless backend.
#include <benchmark/benchmark.h>

#include <algorithm>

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
    auto& px = detail::image_by_handle(im)->px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t a = 255;
        if (with_alpha) a = (x + y) % 4 == 0 ? 0 : ((x * 7 + y) % 5 == 0 ? 128 : 255);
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
    x = x < -319 ? 0 : x - 0.25f;
  }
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
    x = x > 300 ? 0.5f : x + 1.25f;
  }
}
BENCHMARK(BM_PutImageSprite16x16Alpha);

void BM_PutImageSprite16x16Stretched(benchmark::State& state) {
  GameScreen s;
  const ImageHandle sprite = s.picture(16, 16, true);
  for (auto _ : state) {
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

}  // namespace
