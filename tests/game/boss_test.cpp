// The boss fight on the real game_main: how it is called up from play, its set-up, the
// boss's fire and steering, the hits both ways, the win and lose screens, what play gets
// back, the draws of one iteration, the sounds in their order, what a frame shows, and
// missing or damaged boss files. State is put in place from the frame callback,
// which runs on the program thread inside the iteration's drawing step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "game/boss.h"
#include "game/game.h"
#include "game/screens.h"
#include "platform/sound_decode.h"
#include "tests/game/scenario.h"
#include "tests/support/sound_log.h"

namespace kx {
namespace {

using testing::GameRun;

constexpr uint32_t kRed = 0xFFBF0000u;
constexpr uint32_t kGreen = 0xFF00BF00u;

constexpr float kBossSlot = 14, kBossShotSlot = 15, kShipSlot = 2;

// Short tracks, so that their lengths show in the virtual clock.
constexpr int kGameTrackMs = 150, kWinMs = 300, kLoseMs = 200;

enum class Phase { other, play, banner, fight, result };

bool boss_placed() { return sprite_slots[14].x1 == 303.0f; }
bool in_play() { return game.wait_text_y == -17.0f && sprite_slots[2].image != 0; }

// The game on the chosen difficulty up to play, then every frame handed to `on` with what it
// belongs to: play, the fight's banner, its loop (and its quit prompt), its result screen.
struct BossRun : GameRun {
  std::function<void(const CapturedFrame&, Phase)> on;
  int fights = 0;
  int fight_frames = 0;   // loop frames of the current fight
  int result_frames = 0;  // frames of the current result screen
  bool press_on_result = true;  // a key on "Press any key...", so the fight ends
  std::vector<Phase> phases;

  explicit BossRun(char difficulty = '3', const std::string& config = "60,0\r\n") : GameRun(config) {
    testing::write_wav(data() / "KXGM1", kGameTrackMs);
    testing::write_wav(data() / "KXBW", kWinMs);
    testing::write_wav(data() / "KXBL", kLoseMs);
    then([](const CapturedFrame&) { return game.config.frame_rate_limit == 0; },
         [](const CapturedFrame&) { testing::tap_now(57, ' '); }, "the intro");
    then([](const CapturedFrame& f) { return testing::screen_of(f) == testing::Screen::title; },
         [](const CapturedFrame&) { testing::press_enter(); }, "the title");
    then([](const CapturedFrame& f) { return testing::screen_of(f) == testing::Screen::difficulty_menu; },
         [difficulty](const CapturedFrame&) { testing::tap_now(2 + difficulty - '1', difficulty); },
         "the difficulty menu");
    then([](const CapturedFrame& f) { return testing::screen_of(f) == testing::Screen::music_menu; },
         [](const CapturedFrame&) { testing::tap_now(2, '1'); }, "the music menu");
    watch = [this](const CapturedFrame& f) {
      const Phase p = phase_of(f);
      phases.push_back(p);
      if (p == Phase::banner) {
        ++fights;
        fight_frames = 0;
        result_frames = 0;
      }
      if (p == Phase::fight) ++fight_frames;
      if (p == Phase::result && ++result_frames == 3 && press_on_result) b.tap_at(b.now_ms + 50, 30, 'a');
      if (on) on(f, p);
    };
    progress = [this] {
      static const char* const kNames[] = {"other", "play", "banner", "fight", "result"};
      return "fight " + std::to_string(fights) + " with " + std::to_string(fight_frames) + " loop frames and " +
             std::to_string(result_frames) + " result frames, the last frame " +
             (phases.empty() ? "none" : kNames[static_cast<int>(phases.back())]);
    };
  }

  // The fight's loop frames show the boss line of the status line (red, or the prompt's
  // colour after a quit prompt); its result screens do not.
  Phase phase_of(const CapturedFrame& f) {
    if (!boss_placed()) return in_play() ? Phase::play : Phase::other;
    const Phase last = phases.empty() ? Phase::other : phases.back();
    if (last == Phase::play || last == Phase::other) return Phase::banner;
    if (testing::shows_quit_prompt(f, 80)) return Phase::fight;
    const int boss_line = testing::count_colour(f, 8, 8, 104, 16, kRed) + testing::count_colour(f, 8, 8, 104, 16, testing::kCyan);
    return boss_line > 30 ? Phase::fight : Phase::result;
  }
};

// Where a fight's first loop iteration finds the ship and the boss, and whether the boss
// track loops then.
struct FightStart {
  float ship_x = 0, ship_y = 0, boss_x = 0, boss_y = 0;
  bool boss_track_looping = false;

  void take(BossRun& run) {
    ship_x = sprite_slots[2].x1;
    ship_y = sprite_slots[2].y1;
    boss_x = sprite_slots[14].x1;
    boss_y = sprite_slots[14].y1;
    const auto v = detail::sound_voice(game.boss_music);
    boss_track_looping = v && run.b.sound_model.looping(v) && run.b.sound_model.state(v) == VoiceState::playing;
  }
  // The set-up's places, the boss at `want_boss_y`, and the boss track looping.
  void expect_set_up(float want_boss_y) const {
    EXPECT_EQ(ship_x, 12.0f);
    EXPECT_EQ(ship_y, 90.0f);
    EXPECT_EQ(boss_x, 303.0f);
    EXPECT_EQ(boss_y, want_boss_y);
    EXPECT_TRUE(boss_track_looping);
  }
};

void expect_no_reports(const BossRun& run) {
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  EXPECT_FALSE(run.gave_up);
}

size_t free_shot_slot() { return static_cast<size_t>(game.next_shot_slot + 50.0f) % 100; }
size_t free_boss_shot_slot(int k) { return static_cast<size_t>(game.next_spawn_slot + 10.0f + k) % 100; }

void put_boss_shot(size_t j, float x, float y, float speed = 0, float drift = 0) {
  game.boss_shots[j] = BossShot{x, y};
  game.asteroids[j].speed = speed;
  game.asteroids[j].drift = drift;
}

// --- how play calls the fight ------------------------------------------------------------------

TEST(BossFight, ScoreCallsItUpAtExactlyTwoHundredTimesTheFactor) {
  struct Case {
    char difficulty;
    float needed;
  };
  for (const Case& c : std::vector<Case>{{'1', 600}, {'2', 400}, {'3', 200}}) {
    SCOPED_TRACE(c.difficulty);
    BossRun run(c.difficulty);
    int play_frames = 0, play_frames_before_fight = -1;
    float score_at_banner = -1, last_boss_after = -1, score_after = -1;
    run.on = [&](const CapturedFrame&, Phase p) {
      if (p == Phase::play && run.fights == 0) {
        ++play_frames;
        // One short of the mark for three frames, then the mark.
        if (play_frames == 3) game.score = game.score_at_last_boss + c.needed - 1;
        if (play_frames == 6) game.score = game.score_at_last_boss + c.needed;
      }
      if (p == Phase::banner) {
        play_frames_before_fight = play_frames;
        score_at_banner = game.score;
      }
      if (p == Phase::fight && run.fight_frames == 2) game.boss_health = 0;
      if (p == Phase::play && run.fights == 1) {
        last_boss_after = game.score_at_last_boss;
        score_after = game.score;
        request_stop();
      }
    };
    EXPECT_EQ(run.run(), 0);
    expect_no_reports(run);
    EXPECT_EQ(play_frames_before_fight, 6);
    EXPECT_EQ(score_at_banner, c.needed);
    // The win bonus counts towards the next fight's mark.
    EXPECT_EQ(score_after, c.needed + 50 * (c.difficulty == '1' ? 3 : c.difficulty == '2' ? 2 : 1));
    EXPECT_EQ(last_boss_after, score_after);
  }
}

// Esc, the trigger word at "QUIT? (Y/N):" and a code at "Code: ", each once the frame before
// shows where it goes.
struct HiddenCode {
  BossRun& run;
  std::string code;
  enum { idle, at_prompt, at_code, typed, done } stage = idle;

  void start() {
    testing::press_esc();
    stage = at_prompt;
  }
  // True on the first frame after the prompt has gone.
  bool ended(const CapturedFrame& f) {
    const bool prompt = testing::shows_quit_prompt(f, 80);
    if (stage == at_prompt && prompt) {
      run.type("vorpa\r");
      stage = at_code;
    } else if (stage == at_code && testing::shows_text(f, 96, 96, 6, testing::kCyan)) {
      run.type(code + "\r");
      stage = typed;
    } else if (stage == typed && !prompt) {
      stage = done;
      return true;
    }
    return false;
  }
};

TEST(BossFight, CodeFourStartsItInTheSameIterationAndIsDroppedWhenTypedInTheFight) {
  BossRun run('3');
  HiddenCode in_play{run, "wimbercot"}, in_fight{run, "wimbercot"};
  int play_frames_after = 0, fights_seen_later = 0;
  float requested_in_fight = -1, requested_after = -1;
  bool banner_right_after_prompt = false, boss_line_cyan = false, boss_track_loops = false;
  int boss_track_starts_before = 0, boss_track_starts_after = 0;
  auto boss_track_starts = [&] {
    const auto v = detail::sound_voice(game.boss_music);
    return v ? run.b.sound_model.starts(v) : -1;
  };
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (in_play.stage == HiddenCode::idle) {
      if (p == Phase::play) in_play.start();
    } else if (in_play.stage != HiddenCode::done) {
      // The prompt's frames, then at once the banner: no play frame between.
      if (in_play.ended(f)) banner_right_after_prompt = p == Phase::banner;
    } else if (in_fight.stage == HiddenCode::idle) {
      if (p == Phase::fight && run.fight_frames == 5) {
        boss_track_starts_before = boss_track_starts();
        in_fight.start();
      }
    } else if (in_fight.stage != HiddenCode::done) {
      if (in_fight.ended(f)) {
        requested_in_fight = game.boss_requested;
        boss_track_starts_after = boss_track_starts();
        const auto v = detail::sound_voice(game.boss_music);
        boss_track_loops = v && run.b.sound_model.looping(v);
        // After the prompt the status line shows in the prompt's colour.
        boss_line_cyan = testing::count_colour(f, 8, 8, 104, 16, testing::kCyan) > 30 &&
                         testing::count_colour(f, 8, 8, 104, 16, kRed) == 0;
        game.boss_health = 0;
      }
    } else {
      if (p == Phase::play) {
        if (requested_after < 0) requested_after = game.boss_requested;
        if (++play_frames_after > 100) request_stop();
      }
      if (p == Phase::banner) ++fights_seen_later;
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  EXPECT_TRUE(banner_right_after_prompt);
  EXPECT_EQ(requested_in_fight, 1.0f);
  EXPECT_EQ(requested_after, 0.0f);
  EXPECT_EQ(fights_seen_later, 0);
  EXPECT_EQ(run.fights, 1);
  EXPECT_TRUE(boss_line_cyan);
  // The boss track starts again from its beginning, looping.
  EXPECT_EQ(boss_track_starts_after, boss_track_starts_before + 1);
  EXPECT_TRUE(boss_track_loops);
}

// --- set-up ----------------------------------------------------------------------------------

TEST(BossFight, SetUpBannerRingsAndStartingPlaces) {
  BossRun run('2');
  CapturedFrame banner;
  double banner_ms = 0, first_loop_ms = 0;
  GameVariables at_first_loop{};
  float rockets_before = 0, next_shot_before = 0, score_before = 0;
  FightStart start;
  int play_frames = 0;
  bool game_track_stopped = false;
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (p == Phase::play && ++play_frames == 3) {
      // Something on screen that the fight must clear away.
      game.shots[5] = Shot{100, 50, 0};
      game.asteroids[7].x = 200;
      game.rockets = 3;
      game.boss_requested = 1;
      rockets_before = game.rockets;
      next_shot_before = game.next_shot_slot;
      score_before = game.score;
    }
    if (p == Phase::banner) {
      banner = f;
      banner_ms = f.at_ms;
    }
    if (p == Phase::fight && run.fight_frames == 1) {
      first_loop_ms = f.at_ms;
      at_first_loop = game;
      start.take(run);
      const auto g = detail::sound_voice(game.game_music);
      game_track_stopped = g && run.b.sound_model.state(g) == VoiceState::stopped;
      request_stop();
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  // The red banner, 39 characters at (4, 80), on an otherwise black screen.
  EXPECT_GT(testing::count_colour(banner, 116, 80, 204, 96, kRed), 100);
  EXPECT_EQ(testing::count_other(banner, 0, 0, 320, 200, kRed, testing::kBlack), 0);
  EXPECT_EQ(testing::count_colour(banner, 0, 0, 116, 200, kRed) + testing::count_colour(banner, 204, 0, 320, 200, kRed),
            0);
  // The banner stays 1.99 s; the first loop frame follows one iteration later.
  EXPECT_GE(first_loop_ms - banner_ms, 1989.99);
  EXPECT_LT(first_loop_ms - banner_ms, 1990.0 + 2 * 1000.0 / 60);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(at_first_loop.asteroids[i].x, -17.0f);
    EXPECT_EQ(at_first_loop.asteroids[i].y, 92.0f);
    EXPECT_GE(at_first_loop.asteroids[i].sprite, 4.0f);
    EXPECT_LE(at_first_loop.asteroids[i].sprite, 6.0f);
    EXPECT_EQ(at_first_loop.shots[i].x, 340.0f);
  }
  EXPECT_EQ(at_first_loop.rockets, rockets_before);
  EXPECT_EQ(at_first_loop.score, score_before);
  EXPECT_EQ(at_first_loop.next_shot_slot, next_shot_before);
  EXPECT_EQ(at_first_loop.boss_health, 100.0f);
  EXPECT_EQ(at_first_loop.health_before_boss, 100.0f);
  start.expect_set_up(94.0f);  // boss_steer is 0 in the first fight after the restart
  EXPECT_TRUE(game_track_stopped);
}

// --- hits ------------------------------------------------------------------------------------

TEST(BossFight, HitsNeededToWin) {
  struct Case {
    char difficulty;
    float kind;
    int hits;
    float boss_health_at_end;
  };
  const std::vector<Case> cases = {
      {'1', 0, 7, -5}, {'2', 0, 10, 0}, {'3', 0, 20, 0},  // lasers: 15, 10, 5 a hit
      {'1', 1, 4, -20}, {'2', 1, 5, 0}, {'3', 1, 10, 0},  // rockets: 30, 20, 10 a hit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("difficulty ") + c.difficulty + (c.kind == 1 ? " rockets" : " lasers"));
    BossRun run(c.difficulty);
    int hits = 0;
    float last_health = 100;
    bool won = false, spent = true;
    size_t last_slot = 0;
    run.on = [&](const CapturedFrame& f, Phase p) {
      if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
      if (p == Phase::fight) {
        if (game.boss_health < last_health) {
          ++hits;
          // The shot that hit is spent, a rocket too.
          if (game.shots[last_slot].x != 339.0f) spent = false;
        }
        last_health = game.boss_health;
        game.health = 100;  // boss shots must not decide this fight
        // A shot that meets the boss in the next iteration.
        last_slot = free_shot_slot();
        game.shots[last_slot] = Shot{300, sprite_slots[14].y1 + 5, c.kind};
      }
      if (p == Phase::result && run.result_frames == 2) won = testing::count_colour(f, 4, 80, 316, 96, kGreen) > 50;
      if (p == Phase::play && run.fights == 1) request_stop();
    };
    EXPECT_EQ(run.run(), 0);
    expect_no_reports(run);
    EXPECT_EQ(hits, c.hits);
    EXPECT_EQ(last_health, c.boss_health_at_end);
    EXPECT_TRUE(won);
    EXPECT_TRUE(spent);
  }
}

// A fight: on its third loop frame `place` puts things in place; on the next, `read` sees what
// one iteration made of them and the frame it presented. `prepare` may change the game's
// folder before the run.
struct FightIteration {
  char difficulty = '3';
  std::function<void(BossRun&)> prepare;
  std::function<void()> place;
  std::function<void(const CapturedFrame&)> read;
};

void run_fight_iteration(const FightIteration& it) {
  BossRun run(it.difficulty);
  if (it.prepare) it.prepare(run);
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
    if (p != Phase::fight) return;
    if (run.fight_frames == 3) it.place();
    if (run.fight_frames == 4) {
      it.read(f);
      request_stop();
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
}

// The same on hard, when only the state counts.
void one_fight_iteration(const std::function<void()>& place, const std::function<void()>& read) {
  run_fight_iteration({'3', {}, place, [&](const CapturedFrame&) { read(); }});
}

TEST(BossFight, BossBoxForWholeNumberShots) {
  struct Case {
    float dx, dy;  // from (bx, by)
    bool hits;
  };
  // With bx = 303: x from 291 to 316; y from by - 1 to by + 14.
  const std::vector<Case> cases = {
      {-13, 5, false}, {-12, 5, true}, {0, 5, true},   {13, 5, true},  {14, 5, false},
      {0, -2, false},  {0, -1, true},  {0, 14, true},  {0, 15, false}, {-12, -1, true},
      {13, 14, true},  {14, 15, false},
  };
  std::vector<size_t> slots;
  std::vector<float> start_x;
  std::vector<Shot> after;
  float boss_health_before = 0, boss_health_after = 0;
  one_fight_iteration(
      [&] {
        const float bx = sprite_slots[14].x1, by = sprite_slots[14].y1;
        for (size_t k = 0; k < cases.size(); ++k) {
          const size_t slot = (static_cast<size_t>(game.next_shot_slot) + 20 + k) % 100;
          slots.push_back(slot);
          start_x.push_back(bx + cases[k].dx);
          game.shots[slot] = Shot{bx + cases[k].dx, by + cases[k].dy, 0};
        }
        boss_health_before = game.boss_health;
      },
      [&] {
        for (size_t slot : slots) after.push_back(game.shots[slot]);
        boss_health_after = game.boss_health;
      });
  ASSERT_EQ(after.size(), cases.size());
  int hits = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("shot at bx + " + std::to_string(cases[k].dx) + ", by + " + std::to_string(cases[k].dy));
    EXPECT_EQ(after[k].x, cases[k].hits ? 339.0f : start_x[k] + 2.0f);
    hits += cases[k].hits;
  }
  EXPECT_EQ(boss_health_before - boss_health_after, 5.0f * hits);
}

TEST(BossFight, ShipAgainstBossShots) {
  struct Case {
    float dx, dy;  // boss shot from the ship's corner
    bool hits;
  };
  const std::vector<Case> cases = {
      {0, 5, false},   {-1, 5, true},   {1, 5, true},    {-12, 5, true},   {12, 5, true},
      {-13, 5, false}, {13, 5, false},  {5, 0, false},   {5, -1, true},    {5, -2, false},
      {5, 1, true},    {5, 12, true},   {5, 13, false},  {0, 0, false},
  };
  std::vector<size_t> slots;
  std::vector<BossShot> placed, after;
  float health_before = 0, health_after = 0, damage_after = 0;
  one_fight_iteration(
      [&] {
        const float sx = sprite_slots[2].x1, sy = sprite_slots[2].y1;
        for (size_t k = 0; k < cases.size(); ++k) {
          const size_t j = free_boss_shot_slot(static_cast<int>(k));
          slots.push_back(j);
          put_boss_shot(j, sx + cases[k].dx, sy + cases[k].dy);
          placed.push_back(game.boss_shots[j]);
        }
        // Collision costs from damage 5: 5, 6, 8, 10, then 10 each.
        game.collision_damage = 5;
        health_before = game.health;
      },
      [&] {
        for (size_t j : slots) after.push_back(game.boss_shots[j]);
        health_after = game.health;
        damage_after = game.collision_damage;
      });
  ASSERT_EQ(after.size(), cases.size());
  int hits = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("boss shot at ship + " + std::to_string(cases[k].dx) + ", " + std::to_string(cases[k].dy));
    // A boss shot that hits is freed; the others moved 2 pixels left on the presented frame.
    EXPECT_EQ(after[k].x, cases[k].hits ? -17.0f : placed[k].x - 2.0f);
    hits += cases[k].hits;
  }
  ASSERT_EQ(hits, 7);
  // Seven hits in one iteration, each with its own cost and escalation.
  EXPECT_EQ(health_before - health_after, 5.0f + 6 + 8 + 10 + 10 + 10 + 10);
  EXPECT_EQ(damage_after, 10.0f);
}

// The fight tests every shot slot against every boss-shot slot; the game runs each test once,
// where it first counts. Crowded moments, each run both ways: the outcome must be the same.
void every_pair_in_order(GameVariables& g, float bx, float by, float sx, float sy) {
  auto meets = [](float p, float w, float q, float W) { return (q < p && p < q + W) || (q < p + w && p + w < q + W); };
  for (Shot& s : g.shots) {
    for (BossShot& b : g.boss_shots) {
      if (meets(s.x, 13, bx, 14) && meets(s.y, 2, by, 15)) {
        s.x = 339;
        g.boss_health = g.boss_health - 5.0f * g.difficulty_factor;
        if (s.kind == 1.0f) g.boss_health = g.boss_health - 5.0f * g.difficulty_factor;
      }
      if (meets(sx, 13, b.x, 13) && ((b.y < sy && sy < b.y + 2.0f) || (b.y < sy + 13.0f && sy + 13.0f < b.y + 13.0f))) {
        g.health = g.health - static_cast<float>(round_to_int16(g.collision_damage));
        if (g.collision_damage < 10.0f) g.collision_damage = g.collision_damage * 1.25f;
        if (g.collision_damage > 10.0f) g.collision_damage = 10;
        b.x = -17;
      }
    }
    if (s.x < 339.0f) s.x = s.x + (s.kind == 1.0f ? 0.5f : 2.0f);
  }
}

TEST(BossFight, HitsMatchEveryPairInOrder) {
  HeadlessBackend b;
  int compared = 0;
  run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    sprite_lib_init();
    for (float slot : {ship_slot, laser_slot, rocket_slot, boss_slot}) sprite_from_image(slot, new_image(8, 8, 32));
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return static_cast<float>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    for (int round = 0; round < 200; ++round) {
      const float by = pick(0, 165), sx = pick(12, 276), sy = pick(0, 190);
      sprite_place(boss_slot, 303, by);
      sprite_place(ship_slot, sx, sy);
      game = GameVariables{};
      game.difficulty_factor = pick(1, 3);
      game.health = 100;
      game.boss_health = 100;
      game.collision_damage = std::array<float, 4>{0.3125f, 2.5f, 5, 10}[static_cast<size_t>(pick(0, 3))];
      for (Shot& s : game.shots) {
        const float spent = pick(0, 9);
        s = Shot{spent == 0 ? 339.0f : spent == 1 ? 340.0f : pick(275, 320), by + pick(-4, 17), pick(0, 1)};
      }
      for (BossShot& bs : game.boss_shots) bs = BossShot{pick(0, 3) == 0 ? -17.0f : sx + pick(-14, 14), sy + pick(-3, 14)};
      GameVariables expected = game;
      every_pair_in_order(expected, 303, by, sx, sy);
      boss_fight_hits();
      ASSERT_EQ(game.shots, expected.shots) << "round " << round;
      ASSERT_EQ(game.boss_shots, expected.boss_shots) << "round " << round;
      ASSERT_EQ(game.boss_health, expected.boss_health) << "round " << round;
      ASSERT_EQ(game.health, expected.health) << "round " << round;
      ASSERT_EQ(game.collision_damage, expected.collision_damage) << "round " << round;
      ++compared;
    }
  });
  EXPECT_TRUE(b.reports.empty()) << testing::first_report(b);
  EXPECT_EQ(compared, 200);
}

// --- win, lose and what play gets back --------------------------------------------------------

TEST(BossFight, OutcomesResultScreensAndTheReturnToPlay) {
  struct Case {
    const char* what;
    char difficulty;
    float boss_health, health;  // put in place on the fight's fifth frame
    bool win;
  };
  const std::vector<Case> cases = {
      {"the boss falls", '1', 0.5f, 40, true},
      {"the ship falls", '2', 40, 0.5f, false},
      {"both fall: the win is tested first", '3', 0, -3, true},
      {"the boss at exactly 0", '2', 0, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BossRun run(c.difficulty);
    float factor = 0, score_on_result = -1, score_before = 0, health_before = 0;
    std::vector<double> result_ms;
    CapturedFrame banner_frame, key_frame;
    GameVariables back{};
    bool back_in_play = false, game_track_once = false, game_track_silent_later = false, boss_track_closed = false;
    int play_frames_after = 0, loop_frames = 0;
    run.on = [&](const CapturedFrame& f, Phase p) {
      if (p == Phase::play && run.fights == 0) {
        game.boss_requested = 1;
        game.score = 37;
        game.health = 73;
        game.shots[3] = Shot{150, 20, 1};
      }
      if (p == Phase::banner) {
        score_before = game.score;
        health_before = game.health;
        factor = game.difficulty_factor;
      }
      if (p == Phase::fight) {
        loop_frames = run.fight_frames;
        if (run.fight_frames == 2) game.shots[8] = Shot{40, 40, 0};  // a shot in flight at the end
        if (run.fight_frames == 5) {
          game.boss_health = c.boss_health;
          game.health = c.health;
        }
      }
      if (p == Phase::result) {
        result_ms.push_back(f.at_ms);
        score_on_result = game.score;
        if (run.result_frames == 2) banner_frame = f;
        if (run.result_frames == 3) {
          key_frame = f;
          boss_track_closed = detail::sound_voice(game.boss_music) == 0;
        }
      }
      if (p == Phase::play && run.fights == 1) {
        ++play_frames_after;
        const auto v = detail::sound_voice(game.game_music);
        if (play_frames_after == 1) {
          back = game;
          back_in_play = true;
          game_track_once = v && run.b.sound_model.state(v) == VoiceState::playing && !run.b.sound_model.looping(v);
        }
        // The track is 150 ms long: silent after it, and not started again.
        if (play_frames_after == 30) {
          game_track_silent_later = v && run.b.sound_model.state(v) == VoiceState::stopped;
          request_stop();
        }
      }
    };
    EXPECT_EQ(run.run(), 0);
    expect_no_reports(run);
    EXPECT_EQ(loop_frames, 5);
    ASSERT_EQ(result_ms.size(), 3u);
    const uint32_t colour = c.win ? kGreen : kRed;
    // "YOU WIN!" or "YOU LOSE" at (4, 80), then "Press any key..." below in the same colour.
    EXPECT_GT(testing::count_colour(banner_frame, 132, 80, 196, 96, colour), 50);
    EXPECT_EQ(testing::count_colour(banner_frame, 4, 96, 316, 112, colour), 0);
    EXPECT_GT(testing::count_colour(key_frame, 100, 96, 228, 112, colour), 50);
    // No boss line on the result screen.
    EXPECT_EQ(testing::count_colour(banner_frame, 8, 8, 104, 16, kRed), 0);
    // The result sound's length plus 0.1 s between the banner and "Press any key...".
    EXPECT_NEAR(result_ms[2] - result_ms[1], (c.win ? kWinMs : kLoseMs) + 100.0, 10.0);
    // The result screen shows the score without the bonus; play gets it.
    EXPECT_EQ(score_on_result, score_before);
    ASSERT_TRUE(back_in_play);
    EXPECT_EQ(back.score, score_before + (c.win ? 50 * factor : 0));
    EXPECT_EQ(back.score_at_last_boss, back.score);
    EXPECT_EQ(back.health, health_before);
    EXPECT_EQ(back.boss_requested, 0.0f);
    EXPECT_TRUE(boss_track_closed);
    EXPECT_TRUE(game_track_once);
    EXPECT_TRUE(game_track_silent_later);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(back.shots[i].x, 340.0f);
      EXPECT_EQ(back.asteroids[i].x, -17.0f);
      EXPECT_EQ(back.boss_shots[i], BossShot{});
    }
    EXPECT_EQ(back.move_x, 0.0f);
    EXPECT_EQ(back.move_y, 0.0f);
    // The ship back at its start, the boss and its shot picture let go.
    EXPECT_EQ(sprite_slots[2].x1, 12.0f);
    EXPECT_EQ(sprite_slots[2].y1, 90.0f);
    EXPECT_NE(sprite_slots[14].x1, 303.0f);
  }
}

TEST(BossFight, BegunBelowOneHealthItIsLostAtOnceAndPlayEndsAfterIt) {
  BossRun run('2');
  int loop_frames = 0;
  bool lost = false;
  GameVariables back{};
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (p == Phase::play && run.fights == 0 && game.health == 100) {
      game.health = 0.5f;
      game.boss_requested = 1;
    }
    if (p == Phase::fight) loop_frames = run.fight_frames;
    if (p == Phase::result && run.result_frames == 2) lost = testing::count_colour(f, 132, 80, 196, 96, kRed) > 50;
    if (p == Phase::play && run.fights == 1) {
      back = game;
      request_stop();
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  EXPECT_EQ(loop_frames, 1);
  EXPECT_TRUE(lost);
  EXPECT_EQ(back.health, 0.5f);
  // Play's health test follows the fight in the same iteration.
  EXPECT_EQ(back.game_over_pending, 1.0f);
}

// --- the boss and its shots ------------------------------------------------------------------

TEST(BossFight, BossStaysWithinItsRowsAndTheShipLeftOfTheBoss) {
  BossRun run('3');
  // 6000 iterations of the fight at 60 a second: 106 s of the clock.
  run.b.virtual_limit_ms = 5 * 60e3;
  float min_y = 1000, max_y = -1000, max_ship_x = 0;
  int still_frames = 0, moved_while_unsteered = 0, new_shots = 0, bad_new_shots = 0, bad_moves = 0;
  bool holding_right = false;
  GameVariables prev{};
  float prev_boss_y = 0;
  run.on = [&](const CapturedFrame&, Phase p) {
    if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
    if (p == Phase::play && run.fights == 1) request_stop();
    if (p != Phase::fight) return;
    if (!holding_right) {
      run.b.key_at(run.b.now_ms, KeyEvent{true, 77, 0});  // Right, held for the whole fight
      holding_right = true;
    }
    const float y = sprite_slots[14].y1;
    EXPECT_EQ(sprite_slots[14].x1, 303.0f);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    max_ship_x = std::max(max_ship_x, sprite_slots[2].x1);
    if (game.boss_steer == 0) {
      ++still_frames;
      if (y != 94.0f) ++moved_while_unsteered;
    }
    game.health = 100;
    if (run.fight_frames > 1) {
      // Each boss shot either moved by its entry's speed and drift, or was fired this
      // iteration from (302, boss y + 7) into the slot the shared counter named.
      for (size_t j = 0; j < 100; ++j) {
        const BossShot& was = prev.boss_shots[j];
        const BossShot& now = game.boss_shots[j];
        if (was == now && now.x <= -17.0f) continue;
        const Asteroid& m = game.asteroids[j];
        const BossShot moved{(was.x - 2.0f) - m.speed, was.y + m.drift};
        if (was.x > -17.0f && now == moved) continue;
        if (now.x == -17.0f) continue;  // it hit the ship
        ++new_shots;
        const BossShot fired{(302.0f - 2.0f) - m.speed, (prev_boss_y + 7.0f) + m.drift};
        const bool from_counter = j == static_cast<size_t>(prev.next_spawn_slot);
        if (!(now == fired) || !from_counter || m.speed < 0 || m.speed >= 0.01f || m.drift < -0.25f ||
            m.drift >= 0.25f)
          ++bad_new_shots;
      }
      if (game.next_spawn_slot != prev.next_spawn_slot &&
          game.next_spawn_slot != (prev.next_spawn_slot == 99 ? 0 : prev.next_spawn_slot + 1))
        ++bad_moves;
    }
    prev = game;
    prev_boss_y = y;
    if (run.fight_frames == 6000) game.boss_health = 0;
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  EXPECT_EQ(min_y, 0.0f);
  EXPECT_EQ(max_y, 165.0f);
  EXPECT_GT(still_frames, 0);
  EXPECT_EQ(moved_while_unsteered, 0);
  EXPECT_EQ(max_ship_x, 276.0f);
  // On hard about one iteration in 72 fires.
  EXPECT_GT(new_shots, 6000 / 72 / 2);
  EXPECT_LT(new_shots, 6000 / 72 * 2);
  EXPECT_EQ(bad_new_shots, 0);
  EXPECT_EQ(bad_moves, 0);
}

TEST(BossFight, BossShotsMoveOnlyOnPresentedFrames) {
  for (int skip : {0, 2}) {
    SCOPED_TRACE("display_skip " + std::to_string(skip));
    BossRun run('1', "60," + std::to_string(skip) + "\r\n");
    size_t shot = 0, boss_shot = 0;
    std::vector<Shot> shots;
    std::vector<BossShot> boss_shots;
    run.on = [&](const CapturedFrame&, Phase p) {
      if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
      if (p != Phase::fight) return;
      game.health = 100;
      if (run.fight_frames == 2) {
        shot = free_shot_slot();
        boss_shot = free_boss_shot_slot(0);
        game.shots[shot] = Shot{20, 180, 0};
        put_boss_shot(boss_shot, 200, 30, 0.005f, 0.125f);
      }
      if (run.fight_frames >= 2) {
        shots.push_back(game.shots[shot]);
        boss_shots.push_back(game.boss_shots[boss_shot]);
      }
      if (run.fight_frames == 6) request_stop();
    };
    EXPECT_EQ(run.run(), 0);
    expect_no_reports(run);
    ASSERT_EQ(shots.size(), 5u);
    for (size_t k = 1; k < shots.size(); ++k) {
      // A laser moves 2 in every iteration, a boss shot 2 + speed once a presented frame.
      EXPECT_EQ(shots[k].x - shots[k - 1].x, 2.0f * (skip + 1));
      EXPECT_EQ(boss_shots[k].x, (boss_shots[k - 1].x - 2.0f) - 0.005f);
      EXPECT_EQ(boss_shots[k].y, boss_shots[k - 1].y + 0.125f);
    }
  }
}

// --- the random stream -----------------------------------------------------------------------

// One iteration of a fight on medium, from a place in the generator's stream where its draws
// take the paths of the case, with power-up kind 5 collected on the way. Every value that took
// a draw is the one its draw gives, in this order: the boss's fire (test, speed, drift), the
// power-up (roll, y), the pickup's bonus, the steering (test, value); then the draw after it.
TEST(BossFight, OneIterationTakesItsDrawsInOrder) {
  constexpr float kFactor = 2;
  enum class Draw { fire, speed, drift, roll, y, bonus, steer, steer_value, next };
  struct Case {
    const char* what;
    bool fires, places, steers;
  };
  const std::vector<Case> cases = {
      {"the boss fires and steers anew", true, false, true},
      {"a power-up comes and the boss steers anew", false, true, true},
      {"neither: only the pickup draws", false, false, false},
  };
  auto roll_of = [](float r) { return std::nearbyint(kFactor * (r * 10000.0f)); };
  auto steer_of = [](float r) { return static_cast<int32_t>(std::nearbyint(30000.0f * r)) - 16600; };
  constexpr int32_t kSteerBefore = 5000;  // up
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Draw> order = {Draw::fire};
    if (c.fires) order.insert(order.end(), {Draw::speed, Draw::drift});
    order.push_back(Draw::roll);
    if (c.places) order.push_back(Draw::y);
    order.insert(order.end(), {Draw::bonus, Draw::steer});
    if (c.steers) order.push_back(Draw::steer_value);
    order.push_back(Draw::next);
    auto fits = [&](Draw d, float r) {
      switch (d) {
        case Draw::fire: return (std::nearbyint((36.0f * kFactor) * r) == 0) == c.fires;
        // Where single precision would give another speed.
        case Draw::speed: return static_cast<float>(0.01 * static_cast<double>(r)) != 0.01f * r;
        // Kinds 1 to 4, where the factor shows; kind 5 lies on the ship.
        case Draw::roll: return c.places ? roll_of(r) >= 1 && roll_of(r) <= 4 : roll_of(r) >= 6;
        // A bonus above 10, from a draw that would not steer anew.
        case Draw::bonus: return r > 0.1f;
        case Draw::steer: return (std::nearbyint(15.0f * r) == 0) == c.steers;
        case Draw::steer_value: return std::abs(steer_of(r)) > 1000;
        default: return true;
      }
    };
    const auto place = testing::find_stream_place(order.size(), [&](const std::vector<float>& w) {
      for (size_t i = 0; i < order.size(); ++i)
        if (!fits(order[i], w[i])) return false;
      return true;
    });
    ASSERT_TRUE(place);
    auto draw = [&](Draw d) {
      return place->draws[static_cast<size_t>(std::find(order.begin(), order.end(), d) - order.begin())];
    };

    size_t s = 0;
    float score_before = 0;
    Asteroid motion_before{};
    struct After {
      float next_spawn_slot, roll, score, boss_y, next;
      int32_t steer;
      Asteroid motion;
      BossShot shot;
      std::array<SpriteSlot, 5> powerups;
    } after{};
    run_fight_iteration(
        {'2',
         {},
         [&] {
           sprite_place(kBossSlot, 303, 94);
           game.boss_steer = kSteerBefore;
           for (size_t k = 0; k < 5; ++k) sprite_place(powerup_slots[k], -17, 0);
           sprite_place(powerup_slots[5], sprite_slots[2].x1 - 2, sprite_slots[2].y1 - 2);
           s = static_cast<size_t>(game.next_spawn_slot);
           motion_before = game.asteroids[s];
           score_before = game.score;
           testing::go_to(*place);
         },
         [&](const CapturedFrame&) {
           after = {game.next_spawn_slot, game.powerup_roll, game.score, sprite_slots[14].y1, random_number(),
                    game.boss_steer, game.asteroids[s], game.boss_shots[s], {}};
           for (size_t k = 0; k < 5; ++k) after.powerups[k] = sprite_slots[7 + k];
         }});

    if (c.fires) {
      EXPECT_EQ(after.next_spawn_slot, s == 99 ? 0.0f : static_cast<float>(s + 1));
      const float speed = static_cast<float>(0.01 * static_cast<double>(draw(Draw::speed)));
      const float drift = static_cast<float>(0.5 * static_cast<double>(draw(Draw::drift)) - 0.25);
      EXPECT_EQ(after.motion.speed, speed) << std::hexfloat << after.motion.speed << " is not " << speed;
      EXPECT_EQ(after.motion.drift, drift);
      // Fired from (302, 94 + 7), then one move on the presented frame.
      EXPECT_EQ(after.shot, (BossShot{(302.0f - 2.0f) - speed, (94.0f + 7.0f) + drift}));
    } else {
      EXPECT_EQ(after.next_spawn_slot, static_cast<float>(s));
      EXPECT_EQ(after.motion, motion_before);
    }
    const float roll = roll_of(draw(Draw::roll));
    EXPECT_EQ(after.roll, roll);
    for (size_t k = 0; k < 5; ++k) {
      SCOPED_TRACE("power-up kind " + std::to_string(k));
      const bool placed = c.places && static_cast<float>(k) == roll;
      // Placed at x 320, then a quarter pixel of drift; the others drift where they wait.
      EXPECT_EQ(after.powerups[k].x1, placed ? 319.75f : -17.25f);
      EXPECT_EQ(after.powerups[k].y1, placed ? std::nearbyint(183.0f * draw(Draw::y)) : 0.0f);
    }
    EXPECT_EQ(after.score, score_before + (std::nearbyint(5.0f * draw(Draw::bonus)) + 10.0f));
    const int32_t steer = c.steers ? steer_of(draw(Draw::steer_value)) : kSteerBefore;
    EXPECT_EQ(after.steer, steer);
    EXPECT_EQ(after.boss_y, steer < 0 ? 95.0f : 93.0f);
    EXPECT_EQ(after.next, draw(Draw::next));
  }
}

// --- sounds ----------------------------------------------------------------------------------

// Every sound started from its beginning, in order: the set-up's intro sound and then the boss
// track, the sounds of one iteration's hits, the result sound and then the game track.
TEST(BossFight, SoundsOfTheSetUpTheHitsAndTheResultInOrder) {
  BossRun run('3');
  testing::SoundLog log{run.b.sound_model, run.b.now_ms};
  run.b.sound_device = &log;
  // Each file a length of its own, which names it in the log.
  const std::vector<std::pair<std::string, int>> lengths = {
      {"KXAS", 110}, {"KXHS", 120}, {"KXBI", 130}, {"KXBF", 140}, {"KXBW", kWinMs}, {"KXGM1", kGameTrackMs}};
  for (const auto& [file, ms] : lengths) testing::write_wav(run.data() / file, ms);
  struct Slice {
    size_t from = 0;
    std::vector<std::string> names;
    std::vector<double> at_ms;
  };
  Slice set_up, hits, result;
  auto close = [&](Slice& slice) {
    for (size_t i = slice.from; i < log.starts.size(); ++i) {
      std::string name = "?";
      for (const auto& [file, ms] : lengths)
        if (log.starts[i].frames == 44100LL * ms / 1000) name = file;
      slice.names.push_back(name);
      slice.at_ms.push_back(log.starts[i].at_ms);
    }
  };
  double banner_ms = -1, result_banner_ms = -1;
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
    if (p == Phase::banner) {
      banner_ms = f.at_ms;
      set_up.from = log.starts.size();
    }
    if (p == Phase::fight && run.fight_frames == 1) close(set_up);
    if (p == Phase::fight && run.fight_frames == 3) {
      // Shots in slots 0 and 7 meet the boss; two boss shots meet the ship.
      const float by = sprite_slots[14].y1, sx = sprite_slots[2].x1, sy = sprite_slots[2].y1;
      game.shots[0] = Shot{300, by + 5, 0};
      game.shots[7] = Shot{300, by + 5, 0};
      put_boss_shot(free_boss_shot_slot(0), sx - 1, sy + 5);
      put_boss_shot(free_boss_shot_slot(1), sx + 1, sy + 5);
      hits.from = log.starts.size();
    }
    if (p == Phase::fight && run.fight_frames == 4) {
      close(hits);
      game.boss_health = 0;
      result.from = log.starts.size();
    }
    if (p == Phase::result && run.result_frames == 2) result_banner_ms = f.at_ms;
    if (p == Phase::play && run.fights == 1) {
      close(result);
      request_stop();
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  using Names = std::vector<std::string>;
  // The boss track twice: play_sound and then loop_sound each start it from its beginning.
  EXPECT_EQ(set_up.names, (Names{"KXBI", "KXBF", "KXBF"}));
  ASSERT_EQ(set_up.at_ms.size(), 3u);
  EXPECT_EQ(set_up.at_ms[0], banner_ms);
  EXPECT_NEAR(set_up.at_ms[1] - set_up.at_ms[0], 1990.0, 0.01);
  EXPECT_EQ(set_up.at_ms[2], set_up.at_ms[1]);
  // Shot 0 meets the boss before the ship's tests, shot 7 after them.
  EXPECT_EQ(hits.names, (Names{"KXAS", "KXHS", "KXHS", "KXAS"}));
  EXPECT_EQ(result.names, (Names{"KXBW", "KXGM1"}));
  ASSERT_EQ(result.at_ms.size(), 2u);
  EXPECT_EQ(result.at_ms[0], result_banner_ms);
}

// --- what a frame shows ----------------------------------------------------------------------

// The ship, a power-up and the boss overlap, each a plain picture of a colour of its own: the
// frame shows them back to front in that order, the boss over everything.
TEST(BossFight, FrameShowsTheBossOverThePowerUpsOverTheShip) {
  constexpr uint32_t kShip = 0x20D0F0u, kPowerUp = 0xF0D020u, kBoss = 0xD020F0u;
  struct Rect {
    int x1, y1, x2, y2;
    bool has(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  };
  auto rect_of = [](size_t slot) {
    const SpriteSlot& s = sprite_slots[slot];
    return Rect{static_cast<int>(s.x1), static_cast<int>(s.y1), static_cast<int>(s.x2), static_cast<int>(s.y2)};
  };
  int wrong = 0, boss_over_ship = 0, boss_over_powerup = 0, powerup_over_ship = 0;
  run_fight_iteration(
      {'3',
       [&](BossRun& run) {
         testing::write_bmp(run.data() / "SS0", 24, 16, [&](int, int) { return kShip; });
         testing::write_bmp(run.data() / "PU01", 16, 16, [&](int, int) { return kPowerUp; });
         testing::write_bmp(run.data() / "B0", 16, 16, [&](int, int) { return kBoss; });
       },
       [&] {
         const float by = sprite_slots[14].y1;
         game.boss_steer = 0;
         // Clear of each other's hit boxes, so the power-up is not collected.
         sprite_place(kShipSlot, 288, by + 4);
         sprite_place(powerup_slots[0], 302.25f, by + 10);  // 302 after this iteration's drift
       },
       [&](const CapturedFrame& f) {
         const Rect ship = rect_of(2), powerup = rect_of(7), boss = rect_of(14);
         for (int y = 0; y < 200; ++y)
           for (int x = 0; x < 320; ++x) {
             const bool b = boss.has(x, y), p = powerup.has(x, y), s = ship.has(x, y);
             if (!b && !p && !s) continue;
             const uint32_t expected = 0xFF000000u | (b ? kBoss : p ? kPowerUp : kShip);
             if (f.pixel(x, y) != expected) ++wrong;
             boss_over_ship += b && s;
             boss_over_powerup += b && p;
             powerup_over_ship += !b && p && s;
           }
       }});
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(boss_over_ship, 0);
  EXPECT_GT(boss_over_powerup, 0);
  EXPECT_GT(powerup_over_ship, 0);
}

// The loop's status line has the boss line at row 2, column 2; the result screen shows play's
// line alone, in the colour the page then holds (the banner's red).
TEST(BossFight, StatusLinesOfTheLoopAndOfTheResultScreen) {
  BossRun run('2');
  CapturedFrame loop, result;
  run.on = [&](const CapturedFrame& f, Phase p) {
    if (p == Phase::play && run.fights == 0) {
      game.boss_requested = 1;
      game.score = 37;
      game.health = 100;
    }
    if (p == Phase::fight && run.fight_frames == 2) {
      loop = f;
      game.boss_health = 0;
    }
    if (p == Phase::result && run.result_frames == 1) result = f;
    if (p == Phase::play && run.fights == 1) request_stop();
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  ASSERT_EQ(loop.w, 320);
  ASSERT_EQ(result.w, 320);
  testing::expect_text_at(loop, 40, 0, 8, "HEALTH: 100 ", kRed, 3);
  testing::expect_text_at(loop, 8, 8, 8, "BOSS HEALTH: 100 ", kRed, 3);
  testing::expect_text_at(loop, 152, 0, 8, "SCORE: 37 ", kRed, 3);
  testing::expect_text_at(result, 40, 0, 8, "HEALTH: 100 ", kRed, 3);
  testing::expect_text_at(result, 152, 0, 8, "SCORE: 37 ", kRed, 3);
  EXPECT_EQ(testing::count_colour(result, 0, 8, 320, 16, kRed), 0);
}

// --- what one fight leaves ---------------------------------------------------------------------

// From a fight's banner on: the set-up's 100 draws for the asteroid pictures, then a first
// iteration that neither fires, nor places a power-up, nor steers anew.
std::optional<testing::StreamPlace> quiet_first_iteration() {
  return testing::find_stream_place(103, [](const std::vector<float>& w) {
    return w[100] >= 0.1f && w[101] >= 0.1f && w[102] >= 0.1f;
  });
}

// A boss that moves up when one fight ends moves up at the start of the next.
TEST(BossFight, SteeringValueCarriesIntoTheNextFight) {
  const auto quiet = quiet_first_iteration();
  ASSERT_TRUE(quiet);
  BossRun run('3');
  int32_t steer = 0;
  float boss_y = 0;
  run.on = [&](const CapturedFrame&, Phase p) {
    if (p == Phase::play && run.fights < 2) game.boss_requested = 1;
    if (p == Phase::fight && run.fights == 1 && run.fight_frames == 3) {
      game.boss_steer = 7777;
      game.boss_health = 0;  // the last iteration: no steering after this
    }
    if (p == Phase::banner && run.fights == 2) testing::go_to(*quiet);
    if (p == Phase::fight && run.fights == 2 && run.fight_frames == 1) {
      steer = game.boss_steer;
      boss_y = sprite_slots[14].y1;
      game.boss_health = 0;
    }
    if (p == Phase::play && run.fights == 2) request_stop();
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  EXPECT_EQ(run.fights, 2);
  EXPECT_EQ(steer, 7777);
  EXPECT_EQ(boss_y, 93.0f);
}

// The second fight of a game starts as the first did, whatever the first fight and the play
// between them left: no boss shot alive (the first fight's end leaves every one at x 0), the
// rings cleared, the boss whole and back at its start, the ship at its start, the health of
// this fight's start kept to be put back, the game track stopped and a boss track looping.
// The ring counters, the score and the rockets go on.
TEST(BossFight, SecondFightSetsUpAfreshWhatTheFirstFightAndPlayLeft) {
  const auto quiet = quiet_first_iteration();
  ASSERT_TRUE(quiet);
  BossRun run('3');
  int play_frames_between = 0;
  GameVariables at_banner{}, at_first_loop{};
  bool game_track_playing_before = false, game_track_stopped = false;
  FightStart start;
  float health_after = -1;
  run.on = [&](const CapturedFrame&, Phase p) {
    if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
    if (p == Phase::fight && run.fights == 1 && run.fight_frames == 2) {
      // The boss leaves low and unsteered; the fight ends in this iteration.
      sprite_place(kBossSlot, 303, 150);
      game.boss_steer = 0;
      game.boss_health = 0;
    }
    if (p == Phase::play && run.fights == 1 && ++play_frames_between == 1) {
      // What play leaves for the next fight: a still asteroid, a laser in flight, the ship
      // elsewhere, less health; no power-up near the ship. The fight starts in the next iteration.
      game.asteroids[9] = Asteroid{200, 20, 5, -1, 0};  // it moves by (x - 1) - speed
      game.shots[static_cast<size_t>(free_shot_slot())] = Shot{40, 150, 0};
      sprite_place(kShipSlot, 100, 50);
      for (const float slot : powerup_slots) sprite_place(slot, -17, 0);
      game.health = 64;
      game.boss_requested = 1;
      const auto g = detail::sound_voice(game.game_music);
      game_track_playing_before = g && run.b.sound_model.state(g) == VoiceState::playing;
    }
    if (p == Phase::banner && run.fights == 2) {
      at_banner = game;
      // The game track would still play here: the fight stops it before the banner.
      const auto g = detail::sound_voice(game.game_music);
      game_track_stopped = g && run.b.sound_model.state(g) == VoiceState::stopped;
      testing::go_to(*quiet);
    }
    if (p == Phase::fight && run.fights == 2 && run.fight_frames == 1) {
      at_first_loop = game;
      start.take(run);
      game.boss_health = 0;
    }
    if (p == Phase::play && run.fights == 2) {
      health_after = game.health;
      request_stop();
    }
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  ASSERT_EQ(run.fights, 2);
  // What the first fight and play left for the second fight's set-up.
  EXPECT_EQ(at_banner.boss_shots[0], (BossShot{0, 0}));
  EXPECT_EQ(at_banner.health, 64.0f);
  EXPECT_TRUE(game_track_playing_before);
  // The ring slots that are not as the set-up leaves them: how many, and the first.
  auto slots_where = [](const std::function<bool(size_t)>& wrong) {
    std::vector<size_t> v;
    for (size_t i = 0; i < 100; ++i)
      if (wrong(i)) v.push_back(i);
    return v.empty() ? std::string() : std::to_string(v.size()) + " slots from " + std::to_string(v[0]);
  };
  const GameVariables& g = at_first_loop;
  EXPECT_EQ(slots_where([&](size_t i) { return !(g.boss_shots[i] == BossShot{-17, 0}); }), "") << "boss shots";
  EXPECT_EQ(slots_where([&](size_t i) {
              const float sprite = std::nearbyint(2.0f * quiet->draws[i]) + 4.0f;
              return g.asteroids[i].x != -17.0f || g.asteroids[i].y != 92.0f || g.asteroids[i].sprite != sprite;
            }),
            "")
      << "asteroids";
  EXPECT_EQ(slots_where([&](size_t i) { return g.shots[i].x != 340.0f || g.shots[i].y != 0.0f; }), "") << "shots";
  EXPECT_EQ(g.boss_health, 100.0f);
  EXPECT_EQ(g.health_before_boss, 64.0f);
  EXPECT_EQ(g.health, 64.0f);
  start.expect_set_up(94.0f);
  EXPECT_TRUE(game_track_stopped);
  // Carried on: nothing was fired, scored or collected in the first iteration.
  EXPECT_EQ(g.next_spawn_slot, at_banner.next_spawn_slot);
  EXPECT_EQ(g.next_shot_slot, at_banner.next_shot_slot);
  EXPECT_EQ(g.score, at_banner.score);
  EXPECT_EQ(g.rockets, at_banner.rockets);
  // The second fight puts back the health it began with, not the first fight's.
  EXPECT_EQ(health_after, 64.0f);
}

// The fight's end clears the key buffers itself. Called straight from a play frame, without
// play's own clearing after it, it leaves nothing of the key that closed the result screen.
TEST(BossFight, EndClearsTheKeyBuffersItself) {
  BossRun run('3');
  bool called = false;
  Text typed = "?";
  run.on = [&](const CapturedFrame&, Phase p) {
    if (p == Phase::fight && run.fight_frames == 2) game.boss_health = 0;
    if (p != Phase::play || called) return;
    called = true;
    boss_fight();
    typed = read_key();
    request_stop();
  };
  EXPECT_EQ(run.run(), 0);
  expect_no_reports(run);
  EXPECT_EQ(run.fights, 1);
  EXPECT_EQ(typed, "");  // the result screen's key was 'a'
}

// --- missing and damaged files ---------------------------------------------------------------

TEST(BossFight, MissingOrDamagedFiles) {
  struct Case {
    const char* file;
    bool damaged;                 // garbage instead of a missing file
    std::set<int> sprite_library_lines;  // of the reports of error 258, in the sprite library's steps
  };
  const std::vector<Case> cases = {
      // A picture that cannot be loaded: error 258 in the two corner steps wherever the slot is
      // placed or moved, when it is drawn (40, or 46 for a stamp) and when it is freed (31);
      // each answered with Yes, the fight goes on.
      {"B0", false, {31, 40, 58, 59}},
      {"BL", true, {31, 46, 58, 59}},
      // A sound that cannot be loaded is silence.
      {"KXBF", false, {}},
      {"KXBI", true, {}},
      {"KXBW", false, {}},
      {"KXBL", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BossRun run('3');
    if (c.damaged)
      testing::write_bytes(run.data() / c.file, "not a picture nor a sound");
    else
      std::filesystem::remove(run.data() / c.file);
    run.b.default_answer = DialogAnswer::yes;
    const bool lose = std::string(c.file) == "KXBL";
    double banner_ms = 0, first_loop_ms = 0;
    std::vector<double> result_ms;
    SoundHandle boss_music = -1;
    bool boss_shot_drawn = false;
    run.on = [&](const CapturedFrame& f, Phase p) {
      if (p == Phase::play && run.fights == 0) game.boss_requested = 1;
      if (p == Phase::banner) banner_ms = f.at_ms;
      if (p == Phase::fight && run.fight_frames == 1) {
        first_loop_ms = f.at_ms;
        boss_music = game.boss_music;
        put_boss_shot(free_boss_shot_slot(0), 200, 30);
      }
      if (p == Phase::fight && run.fight_frames == 2) boss_shot_drawn = game.boss_shots[free_boss_shot_slot(0)].x < 200;
      if (p == Phase::fight && run.fight_frames == 3) (lose ? game.health : game.boss_health) = 0;
      if (p == Phase::result) result_ms.push_back(f.at_ms);
      if (p == Phase::play && run.fights == 1) request_stop();
    };
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.gave_up);
    EXPECT_EQ(run.fights, 1);
    EXPECT_TRUE(boss_shot_drawn);
    std::set<int> lines;
    for (const ErrorReport& r : run.b.reports) {
      EXPECT_EQ(r.caption, "Unhandled Error #258");
      int line = 0;
      char module[16] = {};
      if (std::sscanf(r.text.c_str(), "Line: %d (in %15[^)])", &line, module) == 2 && std::string(module) == "SPRLIB")
        lines.insert(line);
      else
        ADD_FAILURE() << r.text;
    }
    EXPECT_EQ(lines, c.sprite_library_lines);
    // The pause of the banner is kept; a missing result sound leaves 0.1 s.
    EXPECT_GE(first_loop_ms - banner_ms, 1989.99);
    EXPECT_LT(first_loop_ms - banner_ms, 1990.0 + 2 * 1000.0 / 60);
    if (std::string(c.file) == "KXBF") {
      EXPECT_EQ(boss_music, 0);
    }
    if (std::string(c.file) == "KXBW" || std::string(c.file) == "KXBL") {
      ASSERT_GE(result_ms.size(), 3u);
      EXPECT_NEAR(result_ms[2] - result_ms[1], 100.0, 10.0);
    }
  }
}

}  // namespace
}  // namespace kx
