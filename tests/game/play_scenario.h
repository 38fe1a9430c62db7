// Shared by the play and firing scenarios: the real game from the title into play, then a
// hook on every frame that play presents, numbered from 1. The hook runs on the program
// thread inside the iteration's drawing step, so state put in place there is what the next
// iteration starts from; keys fed there are the next iteration's events.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/backend.h"
#include "platform/sound_decode.h"
#include "sprlib/sprlib.h"
#include "tests/game/scenario.h"

namespace kx::testing {

// Set-1 scan codes of the keys play reads.
inline constexpr int kScanSpace = 57;
inline constexpr int kScanR = 19;
inline constexpr int kScanUp = 72;
inline constexpr int kScanDown = 80;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanRight = 77;

inline int char_of(int scan) { return scan == kScanSpace ? ' ' : scan == kScanR ? 'r' : 0; }
inline void key_press(int scan) { feed_key_event(KeyEvent{true, scan, char_of(scan)}); }
inline void key_release(int scan) { feed_key_event(KeyEvent{false, scan, 0}); }

// Play has begun once the loading banner has scrolled away.
inline bool in_play() { return game.wait_text_y == -17.0f && sprite_slots[2].image != 0; }

struct PlayRun : GameRun {
  // Frame n of play (n from 1). With display_skip 0 frame n is play's n-th iteration.
  std::function<void(int, const CapturedFrame&)> each;
  int frames = 0;

  explicit PlayRun(const std::string& config = "60,0\r\n", char difficulty = '1') : GameRun(config) {
    then([](const CapturedFrame&) { return game.config.frame_rate_limit == 0; },
         [](const CapturedFrame&) { tap_now(kScanSpace, ' '); }, "the intro");
    then([](const CapturedFrame& f) { return screen_of(f) == Screen::title; },
         [](const CapturedFrame&) { press_enter(); }, "the title");
    then([](const CapturedFrame& f) { return screen_of(f) == Screen::difficulty_menu; },
         [difficulty](const CapturedFrame&) { tap_now(2 + (difficulty - '1'), difficulty); }, "the difficulty menu");
    then([](const CapturedFrame& f) { return screen_of(f) == Screen::music_menu; },
         [](const CapturedFrame&) { tap_now(2, '1'); }, "the music menu");
    watch = [this](const CapturedFrame& f) {
      if (!in_play()) return;
      ++frames;
      if (each) each(frames, f);
    };
    progress = [this] { return std::to_string(frames) + " frames of play"; };
  }

  // Runs the game until the hook stops it; the run must end cleanly without error reports.
  void go() {
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(all_cues_fired());
    EXPECT_TRUE(b.reports.empty()) << first_report(b);
  }
};

// No asteroid spawns for the rest of the run (about one chance in 60,000 per iteration
// while the range decays), and every asteroid slot free.
inline void quiet_field() {
  game.spawn_range = 30000000;
  for (Asteroid& a : game.asteroids) a.x = -17;
}

// An asteroid in `slot` that stays where it is put: it moves by (x - 1) - speed.
inline void still_asteroid(int slot, float x, float y) {
  Asteroid& a = game.asteroids[static_cast<size_t>(slot)];
  a.x = x;
  a.y = y;
  a.speed = -1;
  a.drift = 0;
}

inline float ship_x() { return sprite_slots[2].x1; }
inline float ship_y() { return sprite_slots[2].y1; }

// How often a sound of the game has been started from its beginning.
inline int starts_of(HeadlessBackend& b, SoundHandle sound) {
  const auto v = detail::sound_voice(sound);
  return v ? b.sound_model.starts(v) : 0;
}

// Puts the game's generator at the first place in its stream where the `n` draws that follow
// satisfy `fits`, and returns those draws; empty when the whole period has none. Runs on the
// program thread (in a frame hook), so the next iteration draws them.
inline std::vector<float> stand_before(size_t n, const std::function<bool(const float*)>& fits) {
  const auto place = search_stream(n, [&](const std::vector<float>& w) { return fits(w.data()); });
  if (!place) return {};
  go_to(*place);
  return place->draws;
}

// Rounding to the nearest whole number, ties to even, as the game rounds.
inline float round_even(float v) { return std::nearbyint(v); }

}  // namespace kx::testing
