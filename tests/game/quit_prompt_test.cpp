// The quit prompt: its answers from the intro and the title on the real game_main, its
// place and colour, and, called as play and the boss fight call it, the repaint, the
// trigger word, the four hidden codes and the restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "platform/screen_internal.h"
#include "platform/sound_decode.h"
#include "tests/game/scenario.h"

namespace kx {
namespace {

using testing::GameRun;
using testing::Screen;

bool settings_read() { return game.config.frame_rate_limit != 0; }

// --- from the title and the intro --------------------------------------------------------------

TEST(QuitPrompt, AnswersFromTheTitle) {
  struct Case {
    const char* answer;
    bool quits;
  };
  const std::vector<Case> cases = {
      {"y", true},   {"Y", true},   {"yes", true},   {"Yikes", true},
      {"n", false},  {"no", false}, {"quit", false}, {"", false},
      {"vorpa", false},  // the trigger word is an ordinary answer here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    GameRun run;
    bool back_on_title = false, code_prompt = false;
    run.watch = [&](const CapturedFrame& f) {
      if (testing::shows_text(f, 96, 96, 6, testing::kCyan)) code_prompt = true;
    };
    run.then([](const CapturedFrame&) { return !settings_read(); },
             [](const CapturedFrame&) { testing::tap_now(57, ' '); });
    run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title && game.background_x == -5; },
             [](const CapturedFrame&) { testing::press_esc(); });
    run.then([](const CapturedFrame& f) { return testing::shows_quit_prompt(f, 80); },
             [&](const CapturedFrame&) { run.type(std::string(c.answer) + "\r"); });
    run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title; },
             [&](const CapturedFrame&) {
               back_on_title = true;
               request_stop();
             });
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(back_on_title, !c.quits);
    EXPECT_FALSE(code_prompt);
    EXPECT_EQ(game.quit_answer, c.answer);
    if (c.quits) {
      // The program ended inside the prompt, the answer still on the screen.
      ASSERT_FALSE(run.b.frames.empty());
      EXPECT_TRUE(testing::shows_quit_prompt(run.b.frames.back(), 80));
    }
  }
}

TEST(QuitPrompt, StandsAtRowSixOnTheTitleWithoutBackgroundFill) {
  GameRun run;
  CapturedFrame before, at_prompt;
  run.watch = [&](const CapturedFrame& f) {
    if (testing::screen_of(f) == Screen::title) before = f;
  };
  run.then([](const CapturedFrame&) { return !settings_read(); },
           [](const CapturedFrame&) { testing::tap_now(57, ' '); });
  run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title && game.background_x == -40; },
           [](const CapturedFrame&) { testing::press_esc(); });
  run.then([](const CapturedFrame& f) { return testing::shows_quit_prompt(f, 80); },
           [&](const CapturedFrame& f) {
             at_prompt = f;
             request_stop();
           });
  EXPECT_EQ(run.run(), 0);
  ASSERT_TRUE(run.all_cues_fired());
  // "QUIT? (Y/N):" in the cells of row 6, columns 13 to 24 (x 96 to 191, y 80 to 95): only
  // glyph pixels changed, and nothing else on the page.
  int glyph = 0, changed_elsewhere = 0, background_kept = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool in_prompt = x >= 96 && x < 192 && y >= 80 && y < 96;
      const uint32_t now = at_prompt.pixel(x, y), was = before.pixel(x, y);
      if (in_prompt && now == testing::kCyan && was != testing::kCyan) ++glyph;
      else if (in_prompt && now == was && was != testing::kBlack) ++background_kept;
      else if (now != was) ++changed_elsewhere;
    }
  EXPECT_GT(glyph, 100);
  EXPECT_GT(background_kept, 0);  // stars show between the letters
  EXPECT_EQ(changed_elsewhere, 0);
  // The prompt's row holds nothing of the logo, only the stars' greys on black, so the
  // prompt reads cleanly.
  int not_star = 0;
  for (int y = 80; y < 96; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = before.pixel(x, y);
      if (((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF)) ++not_star;
    }
  EXPECT_EQ(not_star, 0);
}

TEST(QuitPrompt, FromTheIntro) {
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    GameRun run;
    float count_at_prompt = -1, count_after = -1, flag_at_prompt = -1;
    bool notice_after = false, title_reached = false;
    CapturedFrame at_prompt;
    run.then([](const CapturedFrame&) { return settings_read() && game.notice_count == 10; },
             [](const CapturedFrame&) { testing::press_esc(); });
    run.then([](const CapturedFrame& f) { return testing::shows_quit_prompt(f, 96); },
             [&](const CapturedFrame& f) {
               at_prompt = f;
               count_at_prompt = game.notice_count;
               flag_at_prompt = game.prompt_from_intro;
               run.type(std::string(answer) + "\r");
             });
    // The screen is cleared and the notice phase goes on with its count.
    run.then([](const CapturedFrame& f) {
               return !testing::shows_quit_prompt(f, 96) && testing::count_colour(f, 4, 80, 300, 96, testing::kGrey) > 0;
             },
             [&](const CapturedFrame&) {
               notice_after = true;
               count_after = game.notice_count;
             });
    run.watch = [&](const CapturedFrame&) {
      if (sprite_lib_ready == 1.0f) {
        title_reached = true;
        request_stop();
      }
    };
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(flag_at_prompt, 1.0f);
    // Row 7, column 13, below the notice, on the intro's own page.
    EXPECT_FALSE(testing::shows_quit_prompt(at_prompt, 80));
    EXPECT_GT(testing::count_colour(at_prompt, 4, 80, 300, 96, testing::kGrey), 0);
    if (answer[0] == 'n') {
      EXPECT_TRUE(notice_after);
      EXPECT_EQ(count_after, count_at_prompt);
      EXPECT_TRUE(title_reached);
    } else {
      EXPECT_FALSE(notice_after);
      EXPECT_FALSE(title_reached);
    }
  }
}

// --- as play and the boss fight call it -----------------------------------------------------

// A star on the background under the blank between "QUIT?" and "(Y/N):", one under the blank
// after "Code:", and the background's offset.
constexpr float kBackgroundX = -37;
constexpr int kQuitGapX = 139, kQuitGapY = 88, kCodeGapX = 140, kCodeGapY = 100;
constexpr uint32_t kStar = 0xFFFF8000u;

enum class Caller { play, boss_fight };

struct PromptCall {
  std::string quit_answer;
  std::string code_answer;
};

struct Seen {
  GameVariables before, after;
  SoundHandle music_before = 0;
  std::vector<CapturedFrame> frames;  // the frame each call ended with
  int passes = 0;
  bool came_back_after_restart = false;
  GameVariables second_pass{};
  bool laser_is_phz1 = false;
  VoiceState music_state = VoiceState::stopped;
  bool music_looping = false;
  float music_volume = 0;
  size_t music_frames = 0;
  bool old_music_closed = false;
  int live_images_before = 0, live_images_after = 0;
};

struct PlayContext {
  HeadlessBackend* b = nullptr;
  Caller caller = Caller::play;
  std::vector<PromptCall> calls;
  Seen seen;
};
PlayContext* g_ctx = nullptr;

int live_images() {
  int n = 0;
  for (ImageHandle h = -2; h >= -64; --h)
    if (detail::image_by_handle(h)) ++n;
  return n;
}

bool same_pixels(ImageHandle a, ImageHandle b) {
  const detail::Image* x = detail::image_by_handle(a);
  const detail::Image* y = detail::image_by_handle(b);
  return x && y && x->w == y->w && x->h == y->h && x->px == y->px;
}

// What play has set up when Esc is pressed: the star background in slot 0, the laser
// picture, the game music, a status line on page 1.
void play_like() {
  PlayContext& ctx = *g_ctx;
  if (++ctx.seen.passes > 1) {
    ctx.seen.second_pass = game;
    end_program_silently();
  }
  sprite_lib_init();
  clear_screen();
  set_pixel(kQuitGapX - kBackgroundX, kQuitGapY, kStar);
  set_pixel(kCodeGapX - kBackgroundX, kCodeGapY, kStar);
  sprite_from_image(background_slot, clean_page);
  clear_screen();
  sprite_load(laser_slot, "PHZ");
  game.background_x = kBackgroundX;
  game.game_music = open_sound("KXGM1");
  play_sound(game.game_music);
  loop_sound(game.game_music);
  set_screen(shown_page, shown_page);
  print_at(0, 184, "SCORE: 12");  // the status line, in white
  set_screen(clean_page, shown_page);
  game.score = 12;

  ctx.seen.before = game;
  ctx.seen.music_before = game.game_music;
  ctx.seen.live_images_before = live_images();
  for (const PromptCall& call : ctx.calls) {
    double t = ctx.b->type_at(ctx.b->now_ms + 20, call.quit_answer + "\r");
    ctx.b->type_at(t + 300, call.code_answer + "\r");
    if (ctx.caller == Caller::play) {
      pause_sound(game.game_music);
    } else {
      stop_sound(game.game_music);  // the fight stopped it when it began
    }
    game.prompt_from_play = 1;
    quit_prompt();
    ctx.seen.frames.push_back(ctx.b->frames.back());
    const auto v = detail::sound_voice(game.game_music);
    if (v) {
      ctx.seen.music_state = ctx.b->sound_model.state(v);
      ctx.seen.music_looping = ctx.b->sound_model.looping(v);
      ctx.seen.music_volume = ctx.b->sound_model.volume(v);
      ctx.seen.music_frames = ctx.b->sound_model.samples(v).size();
    }
    if (ctx.caller == Caller::play) {  // play goes on with its music
      play_sound(game.game_music);
      loop_sound(game.game_music);
    }
    ctx.b->sleep_ms(400);  // the code answer has been typed by now, wherever it went
  }
  ctx.seen.after = game;
  ctx.seen.live_images_after = live_images();
  ctx.seen.old_music_closed = detail::sound_voice(ctx.seen.music_before) == 0;
  const ImageHandle phz1 = load_image("PHZ1");
  ctx.seen.laser_is_phz1 = same_pixels(sprite_slots[3].image, phz1);
  free_image(phz1);
  end_program_silently();
}

struct PlayRun {
  testing::TempFolder root;
  HeadlessBackend b;
  PlayContext ctx;
  explicit PlayRun(Caller caller, std::vector<PromptCall> calls) {
    testing::make_game_folder(root.path(), std::string("60,0\r\n"));
    // The two tracks by their lengths.
    testing::write_wav(std::filesystem::path(root.path()) / "DATA" / "KXGM1", 100);
    testing::write_wav(std::filesystem::path(root.path()) / "DATA" / "VOHU", 150);
    ctx.b = &b;
    ctx.caller = caller;
    ctx.calls = std::move(calls);
    b.keep_frames = 2;
  }
  bool gave_up = false;
  int run() {
    g_ctx = &ctx;
    return testing::run_guarded(
        b,
        [] {
          window_setup();
          run_from_restart(play_like);
        },
        gave_up);
  }
};

constexpr size_t kVohuFrames = 44100 * 150 / 1000;
constexpr size_t kGameTrackFrames = 44100 * 100 / 1000;

TEST(QuitPrompt, FromPlayRepaintsTheBackgroundAndReturns) {
  PlayRun run(Caller::play, {{"n", ""}});
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_EQ(run.ctx.seen.frames.size(), 1u);
  const CapturedFrame& f = run.ctx.seen.frames[0];
  // The status line is gone; the background shows at its offset, also between the prompt's
  // letters; the prompt at row 6 in its colour.
  EXPECT_EQ(testing::count_colour(f, 0, 184, 80, 200, testing::kWhite), 0);
  EXPECT_EQ(f.pixel(kQuitGapX, kQuitGapY), kStar);
  EXPECT_EQ(f.pixel(kCodeGapX, kCodeGapY), kStar);
  EXPECT_TRUE(testing::shows_quit_prompt(f, 80));
  EXPECT_FALSE(testing::shows_text(f, 96, 96, 6, testing::kCyan));
  EXPECT_EQ(run.ctx.seen.passes, 1);
  EXPECT_EQ(run.ctx.seen.after.quit_answer, "n");
}

TEST(QuitPrompt, TriggerWordAndCodes) {
  struct Case {
    const char* what;
    Caller caller;
    std::vector<PromptCall> calls;
    bool code_prompt;
    float sweep, boss;
    bool laser_is_phz1;
    size_t music_frames;  // the track game_music holds afterwards
    VoiceState music_state;  // right after the (last) prompt returned
    float music_volume;
  };
  const VoiceState paused = VoiceState::paused, stopped = VoiceState::stopped, playing = VoiceState::playing;
  const std::vector<Case> cases = {
      {"code 1 starts a sweep", Caller::play, {{"vorpa", "mavelorp"}}, true, 1, 0, false, kGameTrackFrames, paused, 1},
      {"the trigger word in capitals, code 2 in mixed case from play", Caller::play, {{"VORPA", "ZuNd"}}, true, 0, 0,
       false, kVohuFrames, stopped, 1},
      {"code 2 from the boss fight starts the track at once", Caller::boss_fight, {{"VorPa", "zund"}}, true, 0, 0,
       false, kVohuFrames, playing, 0.5f},
      {"code 2 twice", Caller::play, {{"vorpa", "zund"}, {"vorpa", "ZUND"}}, true, 0, 0, false, kVohuFrames, stopped, 1},
      {"code 3 changes the laser", Caller::play, {{"vorpa", "fornale"}}, true, 0, 0, true, kGameTrackFrames, paused, 1},
      {"code 3 twice", Caller::play, {{"vorpa", "fornale"}, {"Vorpa", "FORNALE"}}, true, 0, 0, true,
       kGameTrackFrames, paused, 1},
      {"code 4 calls a boss", Caller::boss_fight, {{"vorpa", "WIMBERCOT"}}, true, 0, 1, false, kGameTrackFrames,
       stopped, 1},
      {"an unknown code", Caller::play, {{"vorpa", "xyzzy"}}, true, 0, 0, false, kGameTrackFrames, paused, 1},
      {"an empty code", Caller::play, {{"vorpa", ""}}, true, 0, 0, false, kGameTrackFrames, paused, 1},
      {"a code without the trigger word", Caller::play, {{"n", "mavelorp"}}, false, 0, 0, false, kGameTrackFrames,
       paused, 1},
      {"the trigger word with one more letter", Caller::play, {{"vorpas", "mavelorp"}}, false, 0, 0, false,
       kGameTrackFrames, paused, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayRun run(c.caller, c.calls);
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    const Seen& s = run.ctx.seen;
    ASSERT_EQ(s.frames.size(), c.calls.size());
    EXPECT_EQ(s.passes, 1);
    for (const CapturedFrame& f : s.frames) {
      EXPECT_TRUE(testing::shows_quit_prompt(f, 80));
      // "Code: " at row 7, column 13, in the same colour, without background fill.
      EXPECT_EQ(testing::shows_text(f, 96, 96, 6, testing::kCyan), c.code_prompt);
      EXPECT_EQ(f.pixel(kCodeGapX, kCodeGapY), kStar);
    }
    EXPECT_EQ(s.after.sweep_requested, c.sweep);
    EXPECT_EQ(s.after.boss_requested, c.boss);
    EXPECT_EQ(s.laser_is_phz1, c.laser_is_phz1);
    EXPECT_EQ(s.music_frames, c.music_frames);
    EXPECT_EQ(s.music_state, c.music_state);
    EXPECT_EQ(s.music_volume, c.music_volume);
    if (c.music_frames == kVohuFrames) {
      EXPECT_TRUE(s.old_music_closed);
      EXPECT_EQ(s.after.music_was_paused, c.caller == Caller::play ? kTrue : kFalse);
    } else {
      EXPECT_EQ(s.after.game_music, s.before.game_music);
    }
    if (c.music_state == VoiceState::playing) {
      EXPECT_TRUE(s.music_looping);
    }
    // A replaced laser picture leaves no picture behind.
    EXPECT_EQ(s.live_images_after, s.live_images_before);
    EXPECT_EQ(s.after.score, s.before.score);
  }
}

TEST(QuitPrompt, YesFromPlayOrTheBossFightRestartsWithoutTheIntro) {
  for (Caller caller : {Caller::play, Caller::boss_fight}) {
    for (const char* answer : {"y", "Yikes"}) {
      SCOPED_TRACE(answer);
      PlayRun run(caller, {{answer, ""}});
      EXPECT_EQ(run.run(), 0);
      EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
      const Seen& s = run.ctx.seen;
      // The prompt never returned: the second pass is the restart's.
      EXPECT_EQ(s.passes, 2);
      EXPECT_TRUE(s.frames.empty());
      EXPECT_EQ(s.second_pass.intro_skip_after_quit, 1.0f);
      EXPECT_EQ(s.second_pass.score, 0.0f);
      EXPECT_EQ(s.second_pass.game_music, 0);
      EXPECT_EQ(s.second_pass.prompt_from_play, 0.0f);
      EXPECT_EQ(s.second_pass.quit_answer, "");
    }
  }
}

}  // namespace
}  // namespace kx
