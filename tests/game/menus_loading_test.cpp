// The difficulty and music menus and the loading screen on the real game_main: which keys
// each menu takes, the values they set, the track loading opens, and the state that play
// starts from.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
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
using testing::cue_menus_to_banner;

struct Key {
  int scan;
  int ch;  // 0: a key without a character, read as the byte 0 and its scan code
};
const Key kEsc{1, 27};
const Key kEnter{28, 13};
Key digit(char d) { return Key{d == '0' ? 11 : 2 + (d - '1'), d}; }
Key letter_a() { return Key{30, 'a'}; }
Key extended(int scan) { return Key{scan, 0}; }

// Keys pressed at once when a screen appears (again).
struct Keys {
  Screen at;
  std::vector<Key> keys;
};

// Runs the game with the intro cut short, pressing each entry's keys when its screen
// appears, until the loading banner has been scrolled once.
struct MenuRun : GameRun {
  std::vector<Keys> script;
  size_t next = 0;
  Screen last = Screen::other;
  std::vector<Screen> seen;  // each screen as it appeared
  std::vector<CapturedFrame> first_of;  // the first frame of each appearance
  GameVariables at_loading{};
  size_t music_frames = 0;  // frames of the track that loading opened
  std::vector<float> title_music_handles;
  std::vector<float> background_x_at_title;

  MenuRun() {
    // Track files of distinct lengths, so the opened one is known by its length.
    const char* tracks[] = {"KXGM", "KXGM1", "KXGM2", "KXGM3", "VOHU"};
    for (int i = 0; i < 5; ++i) testing::write_wav(data() / tracks[i], 100 + 10 * i);
  }
  static size_t track_frames(int i) { return static_cast<size_t>(44100LL * (100 + 10 * i) / 1000); }

  int go() {
    then([](const CapturedFrame&) { return game.config.frame_rate_limit == 0; },
         [](const CapturedFrame&) { testing::tap_now(57, ' '); });
    watch = [this](const CapturedFrame& f) {
      const Screen s = testing::screen_of(f);
      if (s == last) return;
      last = s;
      if (s == Screen::other) return;
      seen.push_back(s);
      first_of.push_back(f);
      if (s == Screen::title) {
        title_music_handles.push_back(static_cast<float>(game.title_music));
        background_x_at_title.push_back(game.background_x);
      }
      if (s == Screen::banner) {
        at_loading = game;
        request_stop_after_sounds = true;
      }
      if (next < script.size() && script[next].at == s)
        for (const Key& k : script[next++].keys) testing::tap_now(k.scan, k.ch);
    };
    // The first scroll frame: the sounds are open by then.
    then([this](const CapturedFrame&) { return request_stop_after_sounds && game.wait_text_y == 80; },
         [this](const CapturedFrame&) {
           const auto v = detail::sound_voice(game.game_music);
           music_frames = v ? b.sound_model.samples(v).size() : 0;
           request_stop();
         });
    return run();
  }
  bool request_stop_after_sounds = false;
};

TEST(Menus, KeysChooseDifficultyAndTrack) {
  struct Case {
    const char* what;
    std::vector<Keys> script;
    int32_t spawn_range;
    const char* label;
    float factor;
    const char* song;
    int track;  // KXGM, KXGM1, KXGM2, KXGM3, VOHU
    std::vector<Screen> screens;
  };
  using S = Screen;
  const std::vector<Case> cases = {
      {"extended keys, letters and other digits do nothing; 2 is medium",
       {{S::title, {kEnter}},
        {S::difficulty_menu, {extended(0x31), extended(72), digit('4'), digit('0'), letter_a(), digit('2')}},
        {S::music_menu, {digit('1')}}},
       16000, " [ON MEDIUM]", 2, "1", 1,
       {S::title, S::difficulty_menu, S::music_menu, S::banner}},
      {"1 is easy; 0 keeps the plain track",
       {{S::title, {kEnter}}, {S::difficulty_menu, {digit('1')}}, {S::music_menu, {digit('0')}}},
       32000, " [ON EASY]", 3, "", 0,
       {S::title, S::difficulty_menu, S::music_menu, S::banner}},
      {"3 is hard; 4 is the alternative track, an extended key and 5 do nothing",
       {{S::title, {kEnter}},
        {S::difficulty_menu, {digit('3')}},
        {S::music_menu, {extended(0x34), digit('5'), letter_a(), digit('4')}}},
       8000, " [ON HARD]", 1, "4", 4,
       {S::title, S::difficulty_menu, S::music_menu, S::banner}},
      {"Esc in the music menu goes back; the next difficulty overwrites the first",
       {{S::title, {kEnter}},
        {S::difficulty_menu, {digit('1')}},
        {S::music_menu, {kEsc}},
        {S::difficulty_menu, {digit('3')}},
        {S::music_menu, {digit('2')}}},
       8000, " [ON HARD]", 1, "2", 2,
       {S::title, S::difficulty_menu, S::music_menu, S::difficulty_menu, S::music_menu, S::banner}},
      // The title loop read both codes of the Enter tapped within one frame, so the Esc
      // press stays the scan-code queue's head byte through the clears and the title's
      // first iteration asks whether to quit (see EscBackToTheTitleAsksToQuitOnlyWhen...).
      {"Esc in the difficulty menu goes back to the title",
       {{S::title, {kEnter}},
        {S::difficulty_menu, {kEsc}},
        {S::title, {}},
        {S::quit_prompt, {Key{49, 'n'}, kEnter}},
        {S::title, {kEnter}},
        {S::difficulty_menu, {digit('2')}},
        {S::music_menu, {digit('3')}}},
       16000, " [ON MEDIUM]", 2, "3", 3,
       {S::title, S::difficulty_menu, S::title, S::quit_prompt, S::title, S::difficulty_menu, S::music_menu,
        S::banner}},
      {"a key typed right after Enter reaches the difficulty menu",
       {{S::title, {kEnter, digit('2')}}, {S::music_menu, {digit('1')}}},
       16000, " [ON MEDIUM]", 2, "1", 1,
       {S::title, S::difficulty_menu, S::music_menu, S::banner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    run.script = c.script;
    EXPECT_EQ(run.go(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(run.next, c.script.size());
    EXPECT_EQ(run.seen, c.screens);
    EXPECT_EQ(run.at_loading.spawn_range, c.spawn_range);
    EXPECT_EQ(run.at_loading.difficulty_label, c.label);
    EXPECT_EQ(run.at_loading.difficulty_factor, c.factor);
    EXPECT_EQ(run.at_loading.song_choice, c.song);
    EXPECT_EQ(run.music_frames, MenuRun::track_frames(c.track));
  }
}

// Esc in the difficulty menu goes back to the title loop. Its clears only zero the scan-code
// queue's count, and read_port on the empty queue answers the oldest byte never read. That
// is the Esc press only when the title loop had read every code queued before it: then the
// title's first iteration asks whether to quit; an unread Enter release keeps it from asking.
TEST(Menus, EscBackToTheTitleAsksToQuitOnlyWhenNoEarlierScanCodeIsUnread) {
  struct Case {
    const char* what;
    bool enter_up_in_menu;  // Enter goes up in the difficulty menu, not right after its press
    bool enter_up_before_esc;
    bool asks;
  };
  const std::vector<Case> cases = {
      // Pressed and released within one frame: the title reads both codes, one per
      // iteration, before read_key hands it the Enter.
      {"Enter tapped within one frame", false, false, true},
      {"Enter released in the menu before Esc", true, true, false},
      {"Enter held until after Esc", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    int title_frames = 0;
    bool asked = false;
    run.then([](const CapturedFrame&) { return game.config.frame_rate_limit == 0; },
             [](const CapturedFrame&) { testing::tap_now(57, ' '); });
    run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title; },
             [&](const CapturedFrame&) {
               feed_key_event(KeyEvent{true, kEnter.scan, kEnter.ch});
               if (!c.enter_up_in_menu) feed_key_event(KeyEvent{false, kEnter.scan, 0});
             });
    run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::difficulty_menu; },
             [&](const CapturedFrame&) {
               if (c.enter_up_in_menu && c.enter_up_before_esc) feed_key_event(KeyEvent{false, kEnter.scan, 0});
               testing::press_esc();
               if (c.enter_up_in_menu && !c.enter_up_before_esc) feed_key_event(KeyEvent{false, kEnter.scan, 0});
             });
    run.watch = [&](const CapturedFrame& f) {
      if (!run.all_cues_fired()) return;
      const Screen s = testing::screen_of(f);
      if (s == Screen::quit_prompt) {
        asked = true;
        request_stop();
      } else if (s == Screen::title && ++title_frames == 40) {
        request_stop();
      }
    };
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_TRUE(run.all_cues_fired());
    EXPECT_EQ(asked, c.asks);
    // The first iteration presents its frame before it reads the port.
    EXPECT_EQ(title_frames, c.asks ? 1 : 40);
  }
}

TEST(Menus, KeysTypedBeforeTheMusicMenuIsDrawnAreDropped) {
  MenuRun run;
  // "2" follows "1" at once: the difficulty menu takes "1" and drops the rest.
  run.script = {{Screen::title, {kEnter}},
                {Screen::difficulty_menu, {digit('1'), digit('2')}},
                {Screen::music_menu, {digit('3')}}};
  EXPECT_EQ(run.go(), 0);
  EXPECT_EQ(run.at_loading.song_choice, "3");
  EXPECT_EQ(run.at_loading.difficulty_label, " [ON EASY]");
}

TEST(Menus, EscBackToTheTitleReopensItsMusicAndTheBackgroundMovesOn) {
  MenuRun run;
  run.script = {{Screen::title, {kEnter}},
                {Screen::difficulty_menu, {kEsc}},
                {Screen::title, {}},
                {Screen::quit_prompt, {Key{49, 'n'}, kEnter}},
                {Screen::title, {kEnter}},
                {Screen::difficulty_menu, {digit('1')}},
                {Screen::music_menu, {digit('1')}}};
  EXPECT_EQ(run.go(), 0);
  ASSERT_EQ(run.title_music_handles.size(), 3u);
  EXPECT_NE(run.title_music_handles[1], run.title_music_handles[0]);
  EXPECT_EQ(run.title_music_handles[2], run.title_music_handles[1]);  // the same track after the prompt
  // The first title ended in its second iteration (x = -3); the second goes on from there.
  ASSERT_EQ(run.background_x_at_title.size(), 3u);
  EXPECT_EQ(run.background_x_at_title[0], -2.0f);
  EXPECT_EQ(run.background_x_at_title[1], -4.0f);
  EXPECT_EQ(run.background_x_at_title[2], -5.0f);
  // The title track of the first visit was closed; only the second one is open.
  EXPECT_EQ(detail::sound_voice(static_cast<SoundHandle>(run.title_music_handles[0])), 0u);
}

TEST(Menus, LinesRowsAndColours) {
  MenuRun run;
  run.script = {{Screen::title, {kEnter}}, {Screen::difficulty_menu, {digit('1')}}, {Screen::music_menu, {digit('1')}}};
  EXPECT_EQ(run.go(), 0);
  ASSERT_GE(run.first_of.size(), 3u);
  struct Line {
    int row;
    int chars;
    uint32_t colour;
  };
  // Column 9, rows 5 to 8: a yellow heading, then blue, green and red items.
  const std::vector<Line> difficulty = {{5, 11, 0xFFFFFF00u}, {6, 7, 0xFF0000FFu}, {7, 9, 0xFF00FF00u}, {8, 7, 0xFFFF0000u}};
  const std::vector<Line> music = {{5, 6, 0xFFFFFF00u}, {6, 9, 0xFF0000FFu}, {7, 9, 0xFF00FF00u}, {8, 9, 0xFFFF0000u}};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "difficulty" : "music");
    const CapturedFrame& f = run.first_of[static_cast<size_t>(m + 1)];
    int lit = 0;
    for (const Line& l : m == 0 ? difficulty : music) {
      const int y = 16 * (l.row - 1);
      const int n = testing::count_colour(f, 64, y, 64 + 8 * l.chars, y + 16, l.colour);
      EXPECT_GT(n, 0) << "row " << l.row;
      lit += n;
    }
    // Nothing else on the page: the title is gone.
    EXPECT_EQ(testing::count_colour(f, 0, 0, 320, 200, testing::kBlack), 320 * 200 - lit);
  }
}

// --- loading ---------------------------------------------------------------------------------

TEST(Loading, StateWhenPlayBegins) {
  for (const char* config : {"60,0\r\n", "60,2\r\n"}) {
    const float skip = config[3] == '2' ? 2.0f : 0.0f;
    SCOPED_TRACE(config);
    GameRun run(config);
    // What the slots' pictures are, by their files.
    CapturedFrame banner;
    bool banner_seen = false;
    std::vector<float> scroll_y;
    std::vector<int> top_rows;
    GameVariables last_scroll{};
    std::array<SpriteSlot, kSpriteSlotCount> slots{};
    std::vector<uint32_t> ship_pixels;
    GameVariables at_play{};
    CapturedFrame play_frame;
    VoiceState music_state = VoiceState::stopped;
    bool music_looping = false;
    float music_volume = 0;
    Text key_after_loading = "unread";
    cue_menus_to_banner(run);
    run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::banner; },
             [&](const CapturedFrame& f) {
               banner = f;
               banner_seen = true;
             });
    bool scrolling = false;
    std::array<std::pair<int, int>, kSpriteSlotCount> sizes{};  // of the slots' pictures
    run.watch = [&](const CapturedFrame& f) {
      scrolling = scrolling || (banner_seen && game.wait_text_y == 80.0f);
      if (!scrolling) return;
      if (game.wait_text_y >= -16.0f) {
        scroll_y.push_back(game.wait_text_y);
        top_rows.push_back(testing::top_row_of(f, testing::kGrey));
        if (game.wait_text_y == 30.0f) testing::tap_now(30, 'a');  // must not reach play
        last_scroll = game;
        slots = sprite_slots;
        for (size_t i = 0; i < sizes.size(); ++i) {
          const detail::Image* im = detail::image_by_handle(slots[i].image);
          sizes[i] = im ? std::make_pair(im->w, im->h) : std::make_pair(-1, -1);
        }
        return;
      }
      at_play = game;
      play_frame = f;
      const auto v = detail::sound_voice(game.game_music);
      music_state = run.b.sound_model.state(v);
      music_looping = run.b.sound_model.looping(v);
      music_volume = run.b.sound_model.volume(v);
      key_after_loading = read_key();
      request_stop();
    };
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_TRUE(run.all_cues_fired());

    // The banner: grey words at x = 100 to 211, y = 80 to 95, on a blank page.
    const int grey = testing::count_colour(banner, 100, 80, 212, 96, testing::kGrey);
    EXPECT_GT(grey, 100);
    EXPECT_EQ(testing::count_colour(banner, 0, 0, 320, 200, testing::kGrey), grey);
    EXPECT_EQ(testing::count_colour(banner, 0, 0, 320, 200, testing::kBlack), 320 * 200 - grey);

    // 97 iterations from y = 80 to -16, each presented, and once more every k + 1.
    ASSERT_FALSE(scroll_y.empty());
    EXPECT_EQ(scroll_y.front(), 80.0f);
    EXPECT_EQ(scroll_y.back(), -16.0f);
    std::vector<float> distinct;
    for (float y : scroll_y)
      if (distinct.empty() || distinct.back() != y) distinct.push_back(y);
    EXPECT_EQ(distinct.size(), 97u);
    for (size_t i = 1; i < distinct.size(); ++i) EXPECT_EQ(distinct[i - 1] - distinct[i], 1.0f);
    const size_t extra = skip == 0 ? 97 : 97 / 3;  // the counter carries over; about every third
    EXPECT_NEAR(static_cast<double>(scroll_y.size()), static_cast<double>(97 + extra), 1.0);
    const int offset = top_rows.front() - 80;
    for (size_t i = 0; i < scroll_y.size(); ++i)
      if (scroll_y[i] + static_cast<float>(offset) >= 0) {
        EXPECT_EQ(top_rows[i], static_cast<int>(scroll_y[i]) + offset) << "frame " << i;
      }

    // The rings: every asteroid free with a picture rolled from one draw per slot, right
    // after the 300 draws of the stars; every shot unfired.
    const std::vector<float> r = testing::draws_after_seed(300, 100);
    int rolled[7] = {};
    for (int i = 0; i < 100; ++i) {
      const Asteroid& a = last_scroll.asteroids[static_cast<size_t>(i)];
      EXPECT_EQ(a.x, -17.0f) << i;
      EXPECT_EQ(a.y, 92.0f) << i;
      const float want = static_cast<float>(std::nearbyint(2.0f * r[static_cast<size_t>(i)]) + 4);
      EXPECT_EQ(a.sprite, want) << i;
      if (a.sprite >= 4 && a.sprite <= 6) ++rolled[static_cast<int>(a.sprite)];
      EXPECT_EQ(a.speed, 0.0f);
      EXPECT_EQ(a.drift, 0.0f);
      const Shot& s = last_scroll.shots[static_cast<size_t>(i)];
      EXPECT_EQ(s.x, 340.0f) << i;
      EXPECT_EQ(s.y, 0.0f) << i;
      EXPECT_EQ(s.kind, 0.0f);
    }
    EXPECT_EQ(rolled[4] + rolled[5] + rolled[6], 100);
    EXPECT_GT(rolled[5], rolled[4]);  // about a half against a quarter each

    // The starting values.
    EXPECT_EQ(last_scroll.score, 0.0f);
    EXPECT_EQ(last_scroll.health, 100.0f);
    EXPECT_EQ(last_scroll.fire_delay, 55.0f);
    EXPECT_EQ(last_scroll.collision_damage, 10.0f);
    EXPECT_EQ(last_scroll.score_at_last_boss, 0.0f);
    EXPECT_EQ(last_scroll.next_shot_slot, 0.0f);
    EXPECT_EQ(last_scroll.next_spawn_slot, 0.0f);
    EXPECT_EQ(last_scroll.rockets, 0.0f);
    EXPECT_GT(last_scroll.laser_sound, 0);
    EXPECT_GT(last_scroll.rocket_sound, 0);
    EXPECT_GT(last_scroll.hit_sound, 0);
    EXPECT_GT(last_scroll.explosion_sound, 0);

    // The slots: pictures 2 to 13, their places, scales and corners.
    struct Place {
      int slot;
      float x, y;
    };
    const std::vector<Place> placed = {{2, 12, 90},  {4, 10, 10},  {5, 27, 10},  {6, 44, 10},  {7, -17, 10},
                                       {8, -17, 10}, {9, -17, 10}, {10, -17, 10}, {11, -17, 10}, {12, -17, 10}};
    for (const Place& p : placed) {
      const SpriteSlot& s = slots[static_cast<size_t>(p.slot)];
      const auto [w, h] = sizes[static_cast<size_t>(p.slot)];
      ASSERT_GT(w, 0) << "slot " << p.slot;
      EXPECT_EQ(s.x1, p.x) << "slot " << p.slot;
      EXPECT_EQ(s.y1, p.y) << "slot " << p.slot;
      EXPECT_EQ(s.x2, p.x + static_cast<float>(w) - 1) << "slot " << p.slot;
      EXPECT_EQ(s.y2, p.y + static_cast<float>(h) - 1) << "slot " << p.slot;
      EXPECT_EQ(s.scale_x, 100.0f);
      EXPECT_EQ(s.scale_y, 100.0f);
    }
    // The laser slot is scaled but not placed; the rocket slot neither.
    ASSERT_GT(sizes[3].first, 0);
    EXPECT_EQ(slots[3].x1, 0.0f);
    EXPECT_EQ(slots[3].x2, static_cast<float>(sizes[3].first) - 1);
    EXPECT_GT(sizes[13].first, 0);
    EXPECT_EQ(slots[13].x2, 0.0f);
    EXPECT_EQ(slots[13].scale_x, 100.0f);

    // Where play begins: the banner gone (play's first frame shows at most a star or two
    // of that grey where the words stood), the music from its start at half volume,
    // looping, the counter within 0 to display_skip, no key left over.
    EXPECT_EQ(at_play.wait_text_y, -17.0f);
    EXPECT_LT(testing::count_colour(play_frame, 100, 80, 212, 96, testing::kGrey), 10);
    EXPECT_GE(at_play.display_counter, 0.0f);
    EXPECT_LE(at_play.display_counter, skip);
    EXPECT_EQ(music_state, VoiceState::playing);
    EXPECT_TRUE(music_looping);
    EXPECT_EQ(music_volume, 0.5f);
    EXPECT_EQ(key_after_loading, "");
  }
}

// A limit of 0 makes every limiter call of the scroll fail: error 5 at main-module line 245,
// once for each of its 97 iterations, and the scroll goes on after each answer.
TEST(Loading, ScrollLimiterReportsLine245) {
  GameRun run;
  run.b.default_answer = DialogAnswer::yes;
  size_t reports_before_scroll = 0;
  float y_at_end = 0;
  cue_menus_to_banner(run);
  run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::banner; },
           [&](const CapturedFrame&) {
             reports_before_scroll = run.b.reports.size();
             game.config.frame_rate_limit = 0;
           });
  run.then([](const CapturedFrame&) { return game.wait_text_y == -17.0f; },
           [&](const CapturedFrame&) {
             y_at_end = game.wait_text_y;
             request_stop();
           });
  EXPECT_EQ(run.run(), 0);
  ASSERT_TRUE(run.all_cues_fired());
  EXPECT_EQ(reports_before_scroll, 0u) << testing::first_report(run.b);
  EXPECT_EQ(y_at_end, -17.0f);
  // Then play's own limiter fails in its first iteration.
  ASSERT_EQ(run.b.reports.size(), 98u);
  for (size_t i = 0; i < run.b.reports.size(); ++i) {
    const ErrorReport& r = run.b.reports[i];
    EXPECT_EQ(r.caption, "Unhandled Error #5");
    EXPECT_EQ(r.text, std::string("Line: ") + (i < 97 ? "245" : "260") + " (in main module)\nIllegal function call\nContinue?");
  }
}

}  // namespace
}  // namespace kx
