// The play loop on the real game_main: the arrow keys and the ship's limits, the background
// and the counters, each random draw of an iteration, the sweep, presentation with
// display_skip 0 and 2, what a presented frame shows over what, the status line's pixels, Esc
// around the quit prompt, and the two iterations that end a game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/screen_internal.h"
#include "tests/game/play_scenario.h"

namespace kx {
namespace {

using namespace testing;

// --- the ship ----------------------------------------------------------------------------------

TEST(PlayLoop, ArrowKeysAndTheShipsLimits) {
  struct Case {
    const char* name;
    std::vector<int> held;
    float x, y;              // placed before the first keyed iteration
    float x1, y1, x2, y2;    // after one and after two iterations
  };
  const std::vector<Case> cases = {
      {"up", {kScanUp}, 100, 100, 100, 99, 100, 98},
      {"down", {kScanDown}, 100, 100, 100, 101, 100, 102},
      {"down wins over up", {kScanUp, kScanDown}, 100, 100, 100, 101, 100, 102},
      {"right", {kScanRight}, 100, 100, 101, 100, 102, 100},
      {"left", {kScanLeft}, 100, 100, 99, 100, 98, 100},
      {"left wins over right", {kScanLeft, kScanRight}, 100, 100, 99, 100, 98, 100},
      {"diagonal", {kScanUp, kScanRight}, 100, 100, 101, 99, 102, 98},
      {"top", {kScanUp}, 100, 1, 100, 0, 100, 0},
      {"bottom", {kScanDown}, 100, 189, 100, 190, 100, 190},
      {"right edge", {kScanRight}, 299, 100, 300, 100, 300, 100},
      {"left edge", {kScanLeft}, 13, 100, 12, 100, 12, 100},
      {"corner", {kScanLeft, kScanUp}, 12, 0, 12, 0, 12, 0},
      {"nothing held", {}, 100, 100, 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run;
    std::vector<float> seen;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        sprite_place(2, c.x, c.y);
        for (int k : c.held) key_press(k);
      } else {
        seen.push_back(ship_x());
        seen.push_back(ship_y());
      }
      if (n == 3) request_stop();
    };
    run.go();
    EXPECT_EQ(seen, (std::vector<float>{c.x1, c.y1, c.x2, c.y2}));
  }
}

// --- counters that wrap or stop ------------------------------------------------------------------

TEST(PlayLoop, BackgroundSpawnSlotAndSpawnRange) {
  PlayRun run;
  std::vector<float> background;
  std::vector<int32_t> range;
  float slot_after = -1;
  Asteroid spawned{};
  run.each = [&](int n, const CapturedFrame&) {
    if (n == 1) {
      quiet_field();
      game.background_x = -318.5f;
      game.spawn_range = 6001;
    }
    if (n >= 2 && n <= 3) {
      background.push_back(game.background_x);
      range.push_back(game.spawn_range);
    }
    if (n == 3) {
      // Every iteration spawns from here on.
      game.spawn_range = 0;
      game.next_spawn_slot = 99;
    }
    if (n == 4) {
      slot_after = game.next_spawn_slot;
      spawned = game.asteroids[99];
    }
    if (n == 4) request_stop();
  };
  run.go();
  EXPECT_EQ(background, (std::vector<float>{-319, 0}));
  EXPECT_EQ(range, (std::vector<int32_t>{6000, 6000}));
  EXPECT_EQ(slot_after, 0.0f);
  // Spawned at 321 and moved once in the same iteration's drawing.
  EXPECT_EQ(spawned.x, (321.0f - 1.0f) - spawned.speed);
  EXPECT_GE(spawned.speed, 0.0f);
  EXPECT_LT(spawned.speed, 0.01f);
  EXPECT_GE(spawned.drift + 0.0f, -0.5f);
  EXPECT_LT(spawned.drift, 0.5f);
}

// --- the random stream -------------------------------------------------------------------------

// One iteration's draws in the order they are taken: the sweep's 100 explosion rolls while it
// runs, the spawn roll, a new asteroid's y, speed and drift, the power-up roll, a placed
// power-up's y; and the first draw after the iteration.
struct IterationDraws {
  const float* sweep = nullptr;
  float spawn = 0, y = 0, speed = 0, drift = 0, roll = 0, powerup_y = 0, next = 0;
};

IterationDraws read_draws(const float* d, bool sweep, bool spawns, bool places) {
  IterationDraws w;
  if (sweep) {
    w.sweep = d;
    d += 100;
  }
  w.spawn = *d++;
  if (spawns) {
    w.y = *d++;
    w.speed = *d++;
    w.drift = *d++;
  }
  w.roll = *d++;
  if (places) w.powerup_y = *d++;
  w.next = *d;
  return w;
}

// Easy: the power-up roll's difficulty factor is 3.
float easy_roll(float r) { return round_even(3.0f * (r * 10000.0f)); }
float double_speed(float r) { return static_cast<float>(0.01 * static_cast<double>(r)); }

int sweep_explosions(const float* rolls, float scale) {
  int n = 0;
  for (int i = 0; i < 100; ++i) n += round_even(scale * rolls[i]) == 0.0f;
  return n;
}

// What the iteration leaves that a draw decided.
struct StreamOutcome {
  float roll = 0, spawn_slot = 0, speed = 0, drift = 0, asteroid_x = 0, asteroid_y = 0;
  float powerup_x = 0, powerup_y = 0;
  int explosions = 0;
  float next = 0;
};

// Each case is one iteration from a place in the generator's stream chosen so that every draw
// tells a slip apart: a y that 184 would round otherwise, a speed that single precision
// would round otherwise, a power-up roll that naming a kind and the factor both change, sweep
// rolls of which some sound and some would sound only with 256. The spawn range is set so that
// the spawn roll lands at `spawn_product` (r x spawn_range / 1000): 0.4 spawns (not with
// / 500), 0.75 does not (but would with / 2000).
TEST(PlayLoop, EachDrawOfAnIterationInItsPlace) {
  struct Case {
    const char* name;
    bool sweep;
    float spawn_product;
    bool names_kind;  // the power-up roll is 1 to 5
    float slot_x;     // where the named kind's slot stands when the roll is read
    bool places;
  };
  const std::vector<Case> cases = {
      {"an asteroid and a parked power-up", false, 0.4f, true, -17, true},
      {"a kind at -16 exactly is not placed", false, 0.75f, true, -16, false},
      {"a kind at -16.25 is placed", false, 0.75f, true, -16.25f, true},
      {"a roll that names no kind", false, 0.75f, false, -17, false},
      {"the sweep's rolls come first", true, 0.4f, false, -17, false},
  };
  PlayRun run;
  std::vector<StreamOutcome> want(cases.size()), seen(cases.size());
  std::vector<bool> found(cases.size());
  size_t current = 0;
  float slot_before = 0, watched = 7;
  int explosions_before = 0;
  run.each = [&](int n, const CapturedFrame&) {
    if (n == 1) quiet_field();
    if (n >= 2) {
      // The iteration of case `current` has run.
      const Asteroid& a = game.asteroids[static_cast<size_t>(slot_before)];
      seen[current] = {game.powerup_roll, game.next_spawn_slot - slot_before, a.speed, a.drift, a.x, a.y,
                       sprite_x(watched), sprite_y(watched),
                       starts_of(run.b, game.explosion_sound) - explosions_before, random_number()};
      if (++current == cases.size()) {
        request_stop();
        return;
      }
    }
    const Case& c = cases[current];
    const bool spawns = c.spawn_product < 0.5f;
    const std::vector<float> d = stand_before(110, [&](const float* p) {
      const IterationDraws w = read_draws(p, c.sweep, spawns, c.places);
      if (w.spawn < 0.05f) return false;  // keeps the spawn range reachable
      if (spawns && (round_even(183.0f * w.y) == round_even(184.0f * w.y) ||
                     double_speed(w.speed) == 0.01f * w.speed))
        return false;
      if (c.places && round_even(183.0f * w.powerup_y) == round_even(184.0f * w.powerup_y)) return false;
      // A roll of 0 names kind 0 with or without the factor.
      const float roll = easy_roll(w.roll);
      if (c.names_kind != (roll >= 1 && roll <= 5) || roll == 0) return false;
      if (!c.sweep) return true;
      const int sounding = sweep_explosions(w.sweep, 512);
      return sounding > 0 && sweep_explosions(w.sweep, 256) > sounding;
    });
    found[current] = !d.empty();
    if (d.empty()) {
      request_stop();
      return;
    }
    const IterationDraws w = read_draws(d.data(), c.sweep, spawns, c.places);
    game.spawn_range = static_cast<int32_t>(std::lround(c.spawn_product * 1000.0f / w.spawn));
    for (float slot = 7; slot <= 12; ++slot) sprite_place(slot, -17, 60);
    const float roll = easy_roll(w.roll);
    watched = c.names_kind ? 7 + roll : 7;
    if (c.names_kind) sprite_place(watched, c.slot_x, 60);
    if (c.sweep) game.sweep_requested = 1;
    slot_before = game.next_spawn_slot;
    explosions_before = starts_of(run.b, game.explosion_sound);

    StreamOutcome& o = want[current];
    const Asteroid& a = game.asteroids[static_cast<size_t>(slot_before)];
    o = {roll, 0, a.speed, a.drift, a.x, a.y, c.places ? 319.75f : sprite_x(watched) - 0.25f,
         c.places ? round_even(183.0f * w.powerup_y) : 60, c.sweep ? sweep_explosions(w.sweep, 512) : 0, w.next};
    if (spawns) {
      o.spawn_slot = 1;
      o.speed = double_speed(w.speed);
      o.drift = w.drift - 0.5f;
      // Drawn at (321, y) and moved once in the same iteration.
      o.asteroid_x = 320.0f - o.speed;
      o.asteroid_y = round_even(183.0f * w.y) + o.drift;
    }
  };
  run.go();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(found[i]) << "no place in the stream fits the case";
    const StreamOutcome &w = want[i], &s = seen[i];
    EXPECT_EQ(s.roll, w.roll);
    EXPECT_EQ(s.spawn_slot, w.spawn_slot);
    EXPECT_EQ(s.speed, w.speed);
    EXPECT_EQ(s.drift, w.drift);
    EXPECT_EQ(s.asteroid_x, w.asteroid_x);
    EXPECT_EQ(s.asteroid_y, w.asteroid_y);
    EXPECT_EQ(s.powerup_x, w.powerup_x);
    EXPECT_EQ(s.powerup_y, w.powerup_y);
    EXPECT_EQ(s.explosions, w.explosions);
    EXPECT_EQ(s.next, w.next);
  }
}

// --- the sweep ---------------------------------------------------------------------------------

TEST(PlayLoop, TheSweep) {
  struct Case {
    const char* name;
    std::vector<int> requests;  // frames at which hidden code 1 is typed
    int first, last;            // frames with the sweep running
  };
  const std::vector<Case> cases = {
      {"one sweep", {1}, 2, 571},
      {"a second request starts it again from the left", {1, 300}, 2, 870},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run;
    int first = 0, last = 0;
    float x_first = 0, x_last = 0;
    std::vector<ImageHandle> pictures;  // the sweep picture's handle in each frame of a sweep
    bool freed_at_end = false;
    float at_front = 0, beyond_front = 0, front_next = 0, far_away = 0, score = -1;
    int explosions = 0;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) quiet_field();
      for (int r : c.requests)
        if (r == n) game.sweep_requested = 1;
      if (game.sweep_active == 1.0f) {
        if (first == 0) {
          first = n;
          x_first = sprite_slots[21].x1;
        }
        last = n;
        x_last = sprite_slots[21].x1;
        pictures.push_back(sprite_slots[21].image);
      }
      // The front stands 180 right of the sprite: an asteroid exactly on next iteration's
      // front survives that iteration; one just left of it goes.
      if (n == 100) {
        front_next = 180.0f + (sprite_slots[21].x1 + 1.0f);
        still_asteroid(1, front_next, 50);
        still_asteroid(2, front_next - 0.5f, 70);
        still_asteroid(3, 318, 90);
      }
      if (n == 101) {
        at_front = game.asteroids[1].x;
        beyond_front = game.asteroids[2].x;
      }
      if (n == 102) far_away = game.asteroids[3].x;
      if (n == c.last + 1) {
        freed_at_end = game.sweep_active == 0.0f && detail::image_by_handle(sprite_slots[21].image) == nullptr &&
                       sprite_slots[21].x1 == 0.0f;
        score = game.score;
        explosions = starts_of(run.b, game.explosion_sound);
        request_stop();
      }
    };
    run.go();
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(x_first, -249.0f);
    EXPECT_EQ(x_last, 320.0f);
    EXPECT_TRUE(freed_at_end);
    // One picture throughout: a new request lets the old one go before loading, and the
    // load takes the handle just released (a load while the old picture was still held
    // would get a new handle).
    ASSERT_FALSE(pictures.empty());
    for (ImageHandle h : pictures) EXPECT_EQ(h, pictures.front());
    EXPECT_LT(pictures.front(), -1);
    EXPECT_EQ(at_front, front_next);
    EXPECT_EQ(beyond_front, -17.0f);
    EXPECT_EQ(far_away, 318.0f);  // the front is far behind it yet
    EXPECT_EQ(score, 0.0f);       // nothing swept counts
    // About one roll in 1025 per asteroid slot per iteration sounds.
    EXPECT_GT(explosions, 20);
    EXPECT_LT(explosions, 200);
  }
}

// --- presentation ------------------------------------------------------------------------------

// An asteroid moves only in iterations that present a frame; the background, the ship and the
// shots move in every iteration.
TEST(PlayLoop, DisplaySkipZeroAndTwo) {
  for (const char* config : {"60,0\r\n", "60,2\r\n"}) {
    SCOPED_TRACE(config);
    const float per_frame = config[3] == '2' ? 3.0f : 1.0f;  // iterations between frames
    PlayRun run(config);
    struct Seen {
      float background, asteroid, ship, shot;
    };
    std::vector<Seen> seen;
    run.each = [&](int n, const CapturedFrame&) {
      if (n == 1) {
        quiet_field();
        game.background_x = -10;
        game.asteroids[5] = Asteroid{200, 50, 4, 0, 0.25f};
        game.shots[7] = Shot{100, 150, 0};
        sprite_place(2, 50, 100);
        key_press(kScanRight);
      }
      seen.push_back({game.background_x, game.asteroids[5].x, ship_x(), game.shots[7].x});
      if (n == 6) request_stop();
    };
    run.go();
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 1; i < seen.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i - 1].background - seen[i].background, 0.5f * per_frame);
      EXPECT_EQ(seen[i - 1].asteroid - seen[i].asteroid, 1.0f);
      EXPECT_EQ(seen[i].ship - seen[i - 1].ship, per_frame);
      EXPECT_EQ(seen[i].shot - seen[i - 1].shot, 2.0f * per_frame);
    }
    EXPECT_EQ(game.asteroids[5].y, 50.0f + 0.25f * 5);
  }
}

// Every picture a solid block of its own colour, overlapping: the shot under a power-up, the
// asteroids over each other in slot order, the ship over them, the power-ups over the ship and
// each other, the sweep sprite over a power-up. One asteroid moves in that frame, and must show
// where it stood before the move. The ship's picture is larger than its fixed hit box, so it
// overlaps asteroids and power-ups that it does not touch.
TEST(PlayLoop, APresentedFrameBackToFront) {
  struct Block {
    const char* picture;
    int w, h;
    uint32_t colour;
    int x, y;  // where the frame shows it
  };
  // Back to front.
  const std::vector<Block> blocks = {
      {"PHZ", 12, 3, 0x40FF40, 95, 155},    // shot slot 0
      {"A1", 16, 16, 0xE02020, 193, 90},    // asteroid slot 10
      {"A2", 16, 16, 0x20E020, 200, 80},    // asteroid slot 11
      {"A3", 16, 16, 0x2020E0, 210, 110},   // asteroid slot 12, moving
      {"SS0", 30, 30, 0xE0E020, 180, 100},  // the ship
      {"PU01", 16, 16, 0xE020E0, 205, 120},
      {"PU02", 16, 16, 0x20E0E0, 212, 128},
      {"PU03", 16, 16, 0xF08000, 100, 150},
      {"PU04", 16, 16, 0x8000F0, -40, 60},
      {"PU05", 16, 16, 0x00F080, -40, 80},
      {"PU06", 16, 16, 0xF00080, 20, 50},
      {"MIRG", 40, 40, 0x804000, -10, 40},  // the sweep sprite; its removal front is at 170
  };
  PlayRun run;
  for (const Block& b : blocks)
    write_bmp(run.data() / b.picture, b.w, b.h, [&](int, int) { return b.colour; });
  CapturedFrame frame;
  run.each = [&](int n, const CapturedFrame& f) {
    if (n == 1) {
      quiet_field();
      game.sweep_requested = 1;
    }
    if (n == 2) {
      // Placed so that this iteration's moves (the shot 2 right, power-ups a quarter left,
      // the sweep 1 right) bring each to where the frame shows it.
      game.shots[0] = Shot{blocks[0].x - 2.0f, static_cast<float>(blocks[0].y), 0};
      for (int i = 0; i < 3; ++i) {
        const Block& b = blocks[static_cast<size_t>(1 + i)];
        still_asteroid(10 + i, static_cast<float>(b.x), static_cast<float>(b.y));
        game.asteroids[static_cast<size_t>(10 + i)].sprite = static_cast<float>(4 + i);
      }
      game.asteroids[12].speed = 3;
      game.asteroids[12].drift = 4;
      sprite_place(2, static_cast<float>(blocks[4].x), static_cast<float>(blocks[4].y));
      for (int k = 0; k < 6; ++k) {
        const Block& b = blocks[static_cast<size_t>(5 + k)];
        sprite_place(static_cast<float>(7 + k), b.x + 0.25f, static_cast<float>(b.y));
      }
      sprite_place(21, blocks[11].x - 1.0f, static_cast<float>(blocks[11].y));
    }
    if (n == 3) {
      frame = f;
      request_stop();
    }
  };
  run.go();
  ASSERT_EQ(frame.w, 320);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const Block* top = nullptr;
      bool block_colour = false;
      for (const Block& b : blocks) {
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) top = &b;
        block_colour = block_colour || frame.pixel(x, y) == (0xFF000000u | b.colour);
      }
      // Uncovered pixels show no picture's colour.
      const bool right = top ? frame.pixel(x, y) == (0xFF000000u | top->colour) : !block_colour;
      if (!right && wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  EXPECT_EQ(wrong, 0) << "first at " << first;
}

// --- the status line ---------------------------------------------------------------------------

// Whether `text` in the 8 by 8 font stands at (x, 0) in `colour`: every glyph pixel in it, and
// besides at most a few stars of the same colour in the cells.
void expect_text(const CapturedFrame& f, int x, const std::string& text, uint32_t colour) {
  expect_text_at(f, x, 0, 8, text, colour, 3);
}

TEST(PlayLoop, StatusLinePixels) {
  struct Case {
    float health, score;
    std::string health_text, score_text;
  };
  const std::vector<Case> cases = {
      {100, 0, "HEALTH: 100 ", "SCORE: 0 "},
      {-5, 1234, "HEALTH:-5 ", "SCORE: 1234 "},
      {57.5f, 12, "HEALTH: 57.5 ", "SCORE: 12 "},
      {0.25f, 12345678, "HEALTH: .25 ", "SCORE: 1.234568E+07 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health_text + c.score_text);
    PlayRun run;
    CapturedFrame frame;
    run.each = [&](int n, const CapturedFrame& f) {
      if (n == 1) {
        quiet_field();
        // Out of the way of a boss fight and a game over.
        game.health = c.health;
        game.score = game.score_at_last_boss = c.score;
        game.health = c.health;
      }
      if (n == 2) {
        frame = f;
        request_stop();
      }
    };
    run.go();
    ASSERT_EQ(frame.w, 320);
    expect_text(frame, 40, c.health_text, kGrey);
    expect_text(frame, 152, c.score_text, kGrey);
  }
}

// Esc pauses the game track for the prompt; afterwards it starts again from its beginning and
// loops, and the status line keeps the prompt's colour.
TEST(PlayLoop, EscAroundTheQuitPrompt) {
  PlayRun run;
  VoiceState at_prompt = VoiceState::stopped, after = VoiceState::stopped;
  bool looping = false;
  int starts_before = 0, starts_after = 0, prompt_frames = 0, play_frame_after = 0;
  CapturedFrame frame_after;
  run.each = [&](int n, const CapturedFrame& f) {
    const auto v = detail::sound_voice(game.game_music);
    if (n == 1) quiet_field();
    if (n == 10) {
      starts_before = run.b.sound_model.starts(v);
      press_esc();
    }
    if (shows_quit_prompt(f, 80)) {
      if (prompt_frames++ == 0) {
        at_prompt = run.b.sound_model.state(v);
        run.type("n\r");
      }
      return;
    }
    if (prompt_frames > 0 && play_frame_after == 0) {
      play_frame_after = n;
      after = run.b.sound_model.state(v);
      looping = run.b.sound_model.looping(v);
      starts_after = run.b.sound_model.starts(v);
    } else if (play_frame_after > 0) {
      frame_after = f;
      request_stop();
    }
  };
  run.go();
  EXPECT_GT(prompt_frames, 0);
  EXPECT_EQ(at_prompt, VoiceState::paused);
  EXPECT_EQ(after, VoiceState::playing);
  EXPECT_TRUE(looping);
  EXPECT_EQ(starts_after, starts_before + 1);
  ASSERT_EQ(frame_after.w, 320);
  expect_text(frame_after, 40, "HEALTH: 100 ", kCyan);
}

// --- the end of a game -------------------------------------------------------------------------

// Health below 1 sets the pending game over; the next iteration repaints only the background
// and the status line, presents that and leaves for the game-over screen.
TEST(PlayLoop, GameOverTakesTwoIterations) {
  struct Case {
    float health;
    bool ends;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{1, false, ""}, {0.5f, true, "HEALTH: .5 "}, {-20, true, "HEALTH:-20 "}}) {
    SCOPED_TRACE(c.health);
    PlayRun run;
    std::vector<float> pending;
    std::vector<CapturedFrame> frames;
    float asteroid_before = 0, asteroid_last = 0, background_last = 0;
    run.each = [&](int n, const CapturedFrame& f) {
      if (n == 1) {
        quiet_field();
        still_asteroid(3, 150, 100);
        game.asteroids[3].speed = 0;
        game.shots[4] = Shot{200, 60, 0};
        sprite_place(9, 250, 30);
        sprite_place(2, 60, 120);
      }
      if (n == 9) game.background_x = -99.5f;  // -100 at frame 10, -101 at frame 12
      if (n == 10) game.health = c.health;
      if (n >= 10) {
        pending.push_back(game.game_over_pending);
        frames.push_back(f);
      }
      if (n == 11) asteroid_before = game.asteroids[3].x;
      if (n == 12) {
        asteroid_last = game.asteroids[3].x;
        background_last = game.background_x;
        request_stop();
      }
    };
    run.go();
    ASSERT_EQ(frames.size(), 3u);
    if (!c.ends) {
      EXPECT_EQ(pending, (std::vector<float>{0, 0, 0}));
      continue;
    }
    EXPECT_EQ(pending, (std::vector<float>{0, 1, 1}));
    // Frame 11 still shows everything; frame 12 did not move the asteroid.
    EXPECT_EQ(asteroid_last, asteroid_before);
    EXPECT_EQ(background_last, -101.0f);
    // The last frame below the status line is the star background at -101, nothing else.
    const detail::Image* bg = detail::image_by_handle(sprite_slots[0].image);
    ASSERT_NE(bg, nullptr);
    const CapturedFrame& last = frames[2];
    int differ = 0;
    for (int y = 8; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (last.pixel(x, y) != bg->px[static_cast<size_t>(y * 320 + (x + 101) % 320)]) ++differ;
    EXPECT_EQ(differ, 0);
    // The frame before showed the sprites over it.
    int before = 0;
    for (int y = 8; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (frames[1].pixel(x, y) != last.pixel(x, y)) ++before;
    EXPECT_GT(before, 100);
    expect_text(last, 40, c.text, kGrey);
    expect_text(last, 152, "SCORE: 0 ", kGrey);
  }
}

}  // namespace
}  // namespace kx
