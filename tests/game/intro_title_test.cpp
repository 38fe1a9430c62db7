// The intro and the title screen on the real game_main: the notice phase and its scroll,
// which key queue each key is read from, the title's text and its music around the prompt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/screen_internal.h"
#include "platform/sound_decode.h"
#include "tests/game/scenario.h"

namespace kx {
namespace {

using testing::GameRun;
using testing::Screen;

bool settings_read() { return game.config.frame_rate_limit != 0; }
// The scroll-up runs from notice_y = 80 to -16 (and passes 0); -17 marks its end.
bool intro_over() { return game.notice_y == -17.0f; }
bool in_scroll_up() { return game.notice_y != 0 && !intro_over(); }

TEST(Intro, NoticePhaseThenScrollUp) {
  struct Case {
    const char* what;
    const char* config;
    bool key_waiting;         // a typed key is waiting when the intro starts
    int notice_frames;        // frames presented in the notice phase
    float count_at_scroll;    // the notice count when the scroll begins
    uint32_t scroll_colour;   // the notice's colour while it scrolls
  };
  const std::vector<Case> cases = {
      // 500 iterations, each presenting after drawing; the counter adds one every k + 1.
      {"no key, display_skip 0", "60,0\r\n", false, 500 + 500, 500, testing::kGrey},
      {"no key, display_skip 2", "60,2\r\n", false, 500 + 166, 500, testing::kGrey},
      // The key ends the first iteration before anything was drawn or the grey was set.
      {"a key waiting, display_skip 0", "60,0\r\n", true, 1, 0, testing::kWhite},
      {"a key waiting, display_skip 2", "60,2\r\n", true, 0, 0, testing::kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run(c.config);
    const int step_pixels = c.config[3] == '2' ? 3 : 1;
    int notice_frames = 0;
    float highest_count = -1;
    int grey_notice_frames = 0;
    float count_at_scroll = -1;
    std::vector<float> scroll_y;
    std::vector<int> top_rows;
    int wrong_colour_frames = 0;
    float notice_y_at_title = 0;
    if (c.key_waiting)
      run.then([](const CapturedFrame&) { return !settings_read(); },
               [](const CapturedFrame&) { testing::tap_now(30, 'a'); });
    bool scrolling = false;
    run.watch = [&](const CapturedFrame& f) {
      scrolling = scrolling || in_scroll_up();
      if (!settings_read()) return;  // the restart's own frames
      if (!scrolling) {
        ++notice_frames;
        highest_count = std::max(highest_count, game.notice_count);
        if (testing::count_colour(f, 4, 80, 300, 96, testing::kGrey) > 0) ++grey_notice_frames;
      } else if (!intro_over()) {
        if (scroll_y.empty()) count_at_scroll = game.notice_count;
        scroll_y.push_back(game.notice_y);
        top_rows.push_back(testing::top_row_of(f, c.scroll_colour));
        const uint32_t other = c.scroll_colour == testing::kGrey ? testing::kWhite : testing::kGrey;
        if (testing::count_colour(f, 0, 0, 320, 200, other) > 0) ++wrong_colour_frames;
      } else {
        notice_y_at_title = game.notice_y;
        request_stop();
      }
    };
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);

    EXPECT_EQ(notice_frames, c.notice_frames);
    if (!c.key_waiting) {
      EXPECT_EQ(highest_count, 499.0f);
      // All but a blank first frame from the counter, before the first drawing.
      EXPECT_EQ(grey_notice_frames, c.notice_frames - (c.config[3] == '0' ? 1 : 0));
    }
    EXPECT_EQ(count_at_scroll, c.count_at_scroll);

    // y = 80 down to -16, one pixel per iteration, 97 iterations; a frame every k + 1.
    ASSERT_FALSE(scroll_y.empty());
    EXPECT_GE(scroll_y.front(), 80.0f - static_cast<float>(step_pixels - 1));
    EXPECT_LE(scroll_y.back(), -16.0f + static_cast<float>(step_pixels - 1));
    EXPECT_GE(scroll_y.back(), -16.0f);
    for (size_t i = 1; i < scroll_y.size(); ++i)
      EXPECT_EQ(scroll_y[i - 1] - scroll_y[i], static_cast<float>(step_pixels)) << "frame " << i;
    if (step_pixels == 1) {
      EXPECT_EQ(scroll_y.size(), 97u);
    }
    EXPECT_EQ(notice_y_at_title, -17.0f);

    // The picture moves with the variable, in the notice's colour.
    const int offset = top_rows.front() - static_cast<int>(scroll_y.front());
    for (size_t i = 0; i < scroll_y.size(); ++i)
      if (scroll_y[i] + static_cast<float>(offset) >= 0) {
        EXPECT_EQ(top_rows[i], static_cast<int>(scroll_y[i]) + offset) << "frame " << i;
      }
    EXPECT_EQ(wrong_colour_frames, 0);
  }
}

TEST(Intro, EscDuringTheScrollUpOpensThePromptOnTheTitlesFirstIteration) {
  GameRun run;
  bool prompt_in_intro = false;
  float background_x_at_prompt = 0, prompt_from_intro_at_prompt = -1;
  VoiceState music_at_prompt = VoiceState::stopped;
  VoiceState music_after = VoiceState::stopped;
  bool looping_after = false;
  float notice_y_at_title = 0;
  auto voice = [] { return detail::sound_voice(game.title_music); };
  run.watch = [&](const CapturedFrame& f) {
    if (sprite_lib_ready == 0 && testing::shows_quit_prompt(f, 96)) prompt_in_intro = true;
  };
  // The full notice phase has left the scan-code queue empty; Esc goes down and up.
  run.then([](const CapturedFrame&) { return in_scroll_up() && game.notice_y == 60; },
           [](const CapturedFrame&) { testing::press_esc(); });
  run.then([](const CapturedFrame& f) { return testing::shows_quit_prompt(f, 80); },
           [&](const CapturedFrame&) {
             background_x_at_prompt = game.background_x;
             prompt_from_intro_at_prompt = game.prompt_from_intro;
             notice_y_at_title = game.notice_y;
             music_at_prompt = run.b.sound_model.state(voice());
             run.type("n\r");
           });
  run.then([](const CapturedFrame& f) {
             return testing::screen_of(f) == Screen::title && !testing::shows_quit_prompt(f, 80);
           },
           [&](const CapturedFrame&) {
             music_after = run.b.sound_model.state(voice());
             looping_after = run.b.sound_model.looping(voice());
             request_stop();
           });
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.all_cues_fired());
  EXPECT_FALSE(prompt_in_intro);
  EXPECT_EQ(notice_y_at_title, -17.0f);  // the scroll went on to its end
  EXPECT_EQ(background_x_at_prompt, -2.0f);  // the first iteration moved it from -1
  EXPECT_EQ(prompt_from_intro_at_prompt, 0.0f);
  // The title music pauses for the prompt and plays on, looping, after it.
  EXPECT_EQ(music_at_prompt, VoiceState::paused);
  EXPECT_EQ(music_after, VoiceState::playing);
  EXPECT_TRUE(looping_after);
}

TEST(Title, EnterNeverOpensThePromptAndEscNeverLeavesTheTitle) {
  GameRun run;
  int prompts_opened = 0;
  bool prompt_was_showing = false;
  int title_frames_after_prompt = 0;
  int filled_text_frames_before = 0, title_frames_before = 0;
  int frames_with_stars_in_text = 0;
  float background_x_after_prompt = 0;
  bool enter_pressed = false;
  Screen after_enter = Screen::other;
  run.watch = [&](const CapturedFrame& f) {
    const bool prompt = testing::shows_quit_prompt(f, 80);
    if (prompt && !prompt_was_showing) ++prompts_opened;
    prompt_was_showing = prompt;
    if (prompt || testing::screen_of(f) != Screen::title) return;
    // "Press [ENTER]" stands on black cells until a prompt has set page 1 to keep the
    // background; afterwards the stars show between its letters.
    const bool only_text = testing::count_other(f, 50, 152, 154, 168, testing::kCyan, testing::kBlack) == 0;
    if (prompts_opened == 0) {
      ++title_frames_before;
      if (only_text) ++filled_text_frames_before;
    } else {
      ++title_frames_after_prompt;
      if (!only_text) ++frames_with_stars_in_text;
    }
  };
  run.then([](const CapturedFrame&) { return !settings_read(); },
           [](const CapturedFrame&) { testing::tap_now(57, ' '); });
  run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title && game.background_x == -20; },
           [](const CapturedFrame&) { testing::press_esc(); });
  auto music = [&] { return detail::sound_voice(game.title_music); };
  int64_t music_at_prompt = 0, music_after = 0;
  bool looping_after = false;
  run.then([](const CapturedFrame& f) { return testing::shows_quit_prompt(f, 80); },
           [&](const CapturedFrame&) {
             music_at_prompt = run.b.sound_model.position(music());
             run.type("n\r");
           });
  // "n" returns to the title, which goes on where it was.
  run.then([&](const CapturedFrame&) { return title_frames_after_prompt == 1; },
           [&](const CapturedFrame&) {
             background_x_after_prompt = game.background_x;
             music_after = run.b.sound_model.position(music());
             looping_after = run.b.sound_model.looping(music());
           });
  run.then([&](const CapturedFrame&) { return title_frames_after_prompt >= 330; },
           [&](const CapturedFrame&) {
             testing::press_enter();
             enter_pressed = true;
           });
  run.then([&](const CapturedFrame& f) { return enter_pressed && testing::screen_of(f) != Screen::title; },
           [&](const CapturedFrame& f) {
             after_enter = testing::screen_of(f);
             request_stop();
           });
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.all_cues_fired());
  EXPECT_EQ(prompts_opened, 1);
  EXPECT_EQ(after_enter, Screen::difficulty_menu);
  EXPECT_GT(title_frames_before, 10);
  EXPECT_EQ(filled_text_frames_before, title_frames_before);
  EXPECT_GT(frames_with_stars_in_text, 0);
  // The prompt came and went in one iteration: the background moved on by one pixel.
  EXPECT_EQ(background_x_after_prompt, -21.0f);
  // 19 iterations of the title track had played; after the prompt it starts again from its
  // beginning, looping.
  EXPECT_GT(music_at_prompt, 44100 * 19 / 60);
  EXPECT_LT(music_after, 44100 * 2 / 60);
  EXPECT_TRUE(looping_after);
}

TEST(Title, StarsBackgroundAndLogoAreSetUpOnce) {
  GameRun run;
  std::vector<uint32_t> background;
  int background_w = 0, background_h = 0;
  SpriteSlot logo{}, back{};
  std::vector<float> title_xs;
  CapturedFrame first_title;
  run.then([](const CapturedFrame&) { return !settings_read(); },
           [](const CapturedFrame&) { testing::tap_now(30, 'a'); });
  run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title; },
           [&](const CapturedFrame& f) {
             first_title = f;
             const detail::Image* im = detail::image_by_handle(sprite_slots[0].image);
             ASSERT_NE(im, nullptr);
             background = im->px;
             background_w = im->w;
             background_h = im->h;
             logo = sprite_slots[1];
             back = sprite_slots[0];
           });
  run.watch = [&](const CapturedFrame& f) {
    if (testing::screen_of(f) != Screen::title) return;
    title_xs.push_back(game.background_x);
    if (title_xs.size() == 325) request_stop();
  };
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.all_cues_fired());

  // 100 stars, three draws each right after the seed: shade, x, y.
  const std::vector<float> r = testing::draws_after_seed(0, 300);
  std::vector<uint32_t> expected(320 * 200, testing::kBlack);
  for (int i = 0; i < 100; ++i) {
    const int shade = (static_cast<int>(std::nearbyint(3.0f * r[3 * i])) + 1) * 64 - 1;
    const int x = static_cast<int>(std::nearbyint(319.0f * r[3 * i + 1]));
    const int y = static_cast<int>(std::nearbyint(199.0f * r[3 * i + 2]));
    expected[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | (shade << 16) | (shade << 8) | shade;
  }
  ASSERT_EQ(background_w, 320);
  ASSERT_EQ(background_h, 200);
  EXPECT_TRUE(background == expected);
  EXPECT_EQ(back.x1, 318.0f);  // the right-hand copy of the first iteration
  EXPECT_EQ(back.x2, 637.0f);
  EXPECT_EQ(logo.x1, -4.0f);
  EXPECT_EQ(logo.y1, 0.0f);
  EXPECT_NE(logo.image, 0);
  EXPECT_NE(logo.image, -1);

  // The first title frame: the background at -2 and 318 side by side, so the star at
  // background column 2 shows at screen column 0. Rows 100 to 151 hold neither the logo
  // nor the text.
  int mismatches = 0;
  for (int y = 100; y < 152; ++y)
    for (int x = 0; x < 320; ++x)
      if (first_title.pixel(x, y) != expected[static_cast<size_t>(y) * 320 + (x + 2) % 320]) ++mismatches;
  EXPECT_EQ(mismatches, 0);

  // One pixel left per iteration, all 320 offsets in turn: -2, -3, ..., -319, 0, -1, ...
  ASSERT_GE(title_xs.size(), 325u);
  for (size_t i = 0; i < title_xs.size(); ++i) {
    const int want = -static_cast<int>((i + 2) % 320);
    EXPECT_EQ(title_xs[i], static_cast<float>(want)) << "iteration " << i;
  }
}

}  // namespace
}  // namespace kx
