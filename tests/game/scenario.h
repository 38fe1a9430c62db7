// Shared by the screen scenarios: a game folder with the built DATA, the headless backend,
// keys fed at the moment a frame shows something, and what the frames show.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/fonts.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"
#include "tests/support/game_folder.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"

namespace kx::testing {

inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kGrey = 0xFFBFBFBFu;
inline constexpr uint32_t kCyan = 0xFF00BFBFu;   // the prompts and "Press [ENTER]"
inline constexpr uint32_t kYellow = 0xFFFFFF00u;  // the menus' headings

// Set-1 scan codes and characters of the keys the scenarios press.
inline constexpr int kScanEsc = 1;
inline constexpr int kScanEnter = 28;

// A key goes down and up now; `ch` 0 makes it a key without a character.
inline void tap_now(int scan, int ch) {
  feed_key_event(KeyEvent{true, scan, ch});
  feed_key_event(KeyEvent{false, scan, 0});
}
inline void press_esc() { tap_now(kScanEsc, 27); }
inline void press_enter() { tap_now(kScanEnter, 13); }

// How many pixels of the rectangle [x0, x1) x [y0, y1) have the colour.
inline int count_colour(const CapturedFrame& f, int x0, int y0, int x1, int y1, uint32_t colour) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, f.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, f.w); ++x)
      if (f.pixel(x, y) == colour) ++n;
  return n;
}

// Pixels of the rectangle that are neither of the two colours.
inline int count_other(const CapturedFrame& f, int x0, int y0, int x1, int y1, uint32_t a, uint32_t b) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, f.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, f.w); ++x)
      if (f.pixel(x, y) != a && f.pixel(x, y) != b) ++n;
  return n;
}

// The topmost row holding the colour, or -1.
inline int top_row_of(const CapturedFrame& f, uint32_t colour) {
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      if (f.pixel(x, y) == colour) return y;
  return -1;
}

// Text of `chars` characters of the 8 by 16 font at pixel (x, y) in `colour`.
inline bool shows_text(const CapturedFrame& f, int x, int y, int chars, uint32_t colour) {
  return count_colour(f, x, y, x + 8 * chars, y + 16, colour) > 0;
}

// "QUIT? (Y/N):" at row 6 (y 80) or row 7 (y 96), column 13.
inline bool shows_quit_prompt(const CapturedFrame& f, int y) { return shows_text(f, 96, y, 12, kCyan); }

// What a frame shows, told apart by its texts.
enum class Screen { other, title, quit_prompt, difficulty_menu, music_menu, banner };

inline Screen screen_of(const CapturedFrame& f) {
  if (shows_quit_prompt(f, 80)) return Screen::quit_prompt;
  // Both headings start at (64, 64); only "DIFFICULTY:" reaches past the sixth character.
  if (count_colour(f, 64, 64, 112, 80, kYellow) > 0)
    return count_colour(f, 112, 64, 152, 80, kYellow) > 0 ? Screen::difficulty_menu : Screen::music_menu;
  if (shows_text(f, 50, 152, 13, kCyan)) return Screen::title;
  // The banner's words; a few grey stars are not enough to look like them.
  if (sprite_lib_ready == 1.0f && count_colour(f, 100, 0, 212, 200, kGrey) > 40) return Screen::banner;
  return Screen::other;
}

// Runs `routine` as a program on `b` that ends itself, as the game does. A scenario that
// goes astray (a menu or a line input waiting for a key that never comes, a loop that never
// reaches what the scenario waits for) is stopped at the backend's bounds, which fails the
// test; `gave_up` tells so.
inline int run_guarded(HeadlessBackend& b, const std::function<void()>& routine, bool& gave_up) {
  const int code = run_headless(b, routine, Ending::program_ends);
  gave_up = !b.astray.empty();
  return code;
}

// A game folder with the built DATA and "CONFIG.CFG", made the current folder, and a
// headless backend with the fixed seed of its virtual clock.
struct GameRun {
  TempFolder root;  // the current folder while the run lasts
  HeadlessBackend b;

  explicit GameRun(const std::string& config = "60,0\r\n") {
    make_game_folder(root.path(), config);
    b.keep_frames = 4;
  }
  fs::path data() const { return fs::path(root.path()) / "DATA"; }

  // Each entry fires once, in order, on the first frame at which its condition holds
  // (checked from the frame after the one where the entry before it fired). `what` names
  // it in the failure of a run that went astray.
  struct Cue {
    std::function<bool(const CapturedFrame&)> when;
    std::function<void(const CapturedFrame&)> act;
    std::string what;
  };
  std::vector<Cue> cues;
  size_t next_cue = 0;
  // Called on every frame before the cues.
  std::function<void(const CapturedFrame&)> watch;
  // Where the scenario stands past its cues (optional), for the same failure.
  std::function<std::string()> progress;

  void then(std::function<bool(const CapturedFrame&)> when, std::function<void(const CapturedFrame&)> act,
            std::string what = {}) {
    cues.push_back({std::move(when), std::move(act), std::move(what)});
  }
  // Types `text` ('\r' is Enter) starting right after this moment.
  void type(const std::string& text) { b.type_at(b.now_ms + 1, text); }

  bool gave_up = false;  // the run went astray and was stopped

  int run() {
    b.on_frame = [this](const CapturedFrame& f) {
      if (watch) watch(f);
      if (next_cue < cues.size() && cues[next_cue].when(f)) cues[next_cue++].act(f);
    };
    const int code = run_guarded(b, game_main, gave_up);
    if (gave_up) ADD_FAILURE() << "the scenario went astray " << where();
    return code;
  }
  // What the scenario waited for: its next cue, or past its cues its progress.
  std::string where() const {
    std::string s = "after " + std::to_string(next_cue) + " of " + std::to_string(cues.size()) + " cues";
    if (next_cue < cues.size()) {
      const std::string& what = cues[next_cue].what;
      s += ", waiting for " + (what.empty() ? "cue " + std::to_string(next_cue + 1) : what);
    }
    if (progress) s += "; " + progress();
    return s;
  }
  bool all_cues_fired() const { return next_cue == cues.size(); }
};

// Cues that cut the intro short with Space, take the title with Enter, pick the difficulty
// with the digit `difficulty` (1 easy, 2 medium, 3 hard) and track 1, so the next screen is
// the loading banner.
inline void cue_menus_to_banner(GameRun& run, char difficulty = '1') {
  run.then([](const CapturedFrame&) { return game.config.frame_rate_limit == 0; },
           [](const CapturedFrame&) { tap_now(57, ' '); }, "the intro");
  run.then([](const CapturedFrame& f) { return screen_of(f) == Screen::title; },
           [](const CapturedFrame&) { press_enter(); }, "the title");
  // The digit keys' scan codes are 2 for '1' onwards.
  run.then([](const CapturedFrame& f) { return screen_of(f) == Screen::difficulty_menu; },
           [difficulty](const CapturedFrame&) { tap_now(difficulty - '1' + 2, difficulty); }, "the difficulty menu");
  run.then([](const CapturedFrame& f) { return screen_of(f) == Screen::music_menu; },
           [](const CapturedFrame&) { tap_now(2, '1'); }, "the music menu");
}

inline std::string first_report(const HeadlessBackend& b) {
  return b.reports.empty() ? std::string() : b.reports.front().caption + " " + b.reports.front().text;
}

// The generator as the restart seeds it at the start of the virtual clock, after `skip`
// draws: what the game draws next.
inline std::vector<float> draws_after_seed(int skip, int count) {
  HeadlessBackend b;
  std::vector<float> out;
  run_headless(b, [&] {
    seed_random(timer_seconds());
    for (int i = 0; i < skip; ++i) random_number();
    for (int i = 0; i < count; ++i) out.push_back(random_number());
  });
  return out;
}

// Whether `text` in the font of `height` (8 or 16) stands with its top-left corner exactly at
// pixel (x, y) in `colour`: every glyph pixel in the colour, and at most `stray` other pixels
// of its cells in it (stars of the background, say).
inline void expect_text_at(const CapturedFrame& f, int x, int y, int height, const std::string& text,
                           uint32_t colour, int stray = 0) {
  int missing = 0, extra = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* rows = detail::glyph_rows(height, static_cast<unsigned char>(text[i]));
    for (int r = 0; r < height; ++r)
      for (int b = 0; b < 8; ++b) {
        const bool lit = (rows[r] >> (7 - b)) & 1;
        const bool shown = f.pixel(x + 8 * static_cast<int>(i) + b, y + r) == colour;
        if (lit && !shown) ++missing;
        if (!lit && shown) ++extra;
      }
  }
  EXPECT_EQ(missing, 0) << "\"" << text << "\" at (" << x << ", " << y << ")";
  EXPECT_LE(extra, stray) << "\"" << text << "\" at (" << x << ", " << y << ")";
}

// A place in the generator's stream: `skip` draws after seed_random(0), and the draws that
// come next from there.
struct StreamPlace {
  int64_t skip = 0;
  std::vector<float> draws;
};

// The first place in the generator's whole period whose next `count` draws pass `fits`.
// Draws from the generator of the program that calls it, on its program thread.
inline std::optional<StreamPlace> search_stream(size_t count,
                                                const std::function<bool(const std::vector<float>&)>& fits) {
  seed_random(0);
  std::vector<float> ring(count), window(count);
  for (size_t i = 0; i < count; ++i) ring[i] = random_number();
  for (int64_t skip = 0; skip < (int64_t{1} << 24); ++skip) {
    const size_t head = static_cast<size_t>(skip % static_cast<int64_t>(count));
    for (size_t i = 0; i < count; ++i) window[i] = ring[(head + i) % count];
    if (fits(window)) return StreamPlace{skip, window};
    ring[head] = random_number();
  }
  return std::nullopt;
}

// The same, searched by a program of its own, before a scenario runs.
inline std::optional<StreamPlace> find_stream_place(size_t count,
                                                    const std::function<bool(const std::vector<float>&)>& fits) {
  HeadlessBackend b;
  std::optional<StreamPlace> found;
  run_headless(b, [&] { found = search_stream(count, fits); });
  return found;
}

// Puts the generator at `place`; on the program thread, so the game draws from there next.
inline void go_to(const StreamPlace& place) {
  seed_random(0);
  for (int64_t i = 0; i < place.skip; ++i) random_number();
}

}  // namespace kx::testing
