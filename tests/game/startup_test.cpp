// Start-up and restart: the window, "CONFIG.CFG", the restart paths and what a restart
// forgets, and the frame pacing rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"
#include "tests/support/game_folder.h"
#include "tests/support/reports.h"
#include "tests/support/run_headless.h"

namespace kx {
namespace {

using testing::report_lines;
using testing::TempFolder;

// Builds the report text the tests expect for an error in the main module; main_report(62, 23)
// gives "Unhandled Error #62 Line: 23 (in main module)".
std::string main_report(int error, unsigned line) {
  return "Unhandled Error #" + std::to_string(error) + " Line: " + std::to_string(line) + " (in main module)";
}

// Each case writes its own game folder, with the given "CONFIG.CFG" or none, runs only
// window_setup and restart_setup, then checks the two settings read, the reports in order and that
// the current folder ends in "DATA". "two pairs" reads 30 and 2, so the later pair replaces the
// earlier one.
TEST(Config, TheLastPairWinsAndTheReaderRulesHold) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no "CONFIG.CFG"
    float frame_rate_limit, display_skip;
    // The report lines expected in order; empty means the read raised none.
    std::vector<std::string> reports;
  };
  const std::vector<Case> cases = {
      {"one pair", std::string("60,0\r\n"), 60, 0, {}},
      {"one pair without a line end", std::string("60,1"), 60, 1, {}},
      {"two pairs", std::string("60,0\r\n30,2\r\n"), 30, 2, {}},
      {"blanks and an exponent", std::string("  7.5E1 , 3\n"), 75, 3, {}},
      {"a trailing empty line", std::string("60,1\r\n\r\n"), 0, 0, {main_report(62, 23)}},
      {"one number", std::string("75"), 75, 0, {main_report(62, 23)}},
      {"empty", std::string(""), 0, 0, {}},
      {"Ctrl-Z ends the file", std::string("\x1a" "60,1\r\n"), 0, 0, {}},
      {"missing", std::nullopt, 0, 0, {main_report(53, 21)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case keeps one case's file from reaching the next.
    TempFolder root;  // current while the test runs
    testing::make_game_folder(root.path(), c.file);
    HeadlessBackend b;
    b.default_answer = DialogAnswer::yes;
    GameConfig read{};
    std::string folder;
    // The settings and folder are copied out inside the program, because the checks run only after
    // run_headless has returned.
    run_headless(b, [&] {
      window_setup();
      restart_setup();
      read = game.config;
      folder = current_folder();
    });
    EXPECT_EQ(read.frame_rate_limit, c.frame_rate_limit);
    EXPECT_EQ(read.display_skip, c.display_skip);
    EXPECT_EQ(report_lines(b), c.reports);
    // The folder ends in "DATA" in every case, including a missing or unreadable file.
    EXPECT_EQ(folder, root / "DATA");
  }
}

// Runs the whole game_main and stops it on the first frame at which the frame rate limit reads 60,
// then checks the window's state, the icon and the size of the last frame.
TEST(Startup, GameMainSetsUpTheWindowAndAFreshScreen) {
  TempFolder root;
  testing::make_game_folder(root.path(), std::string("60,0\r\n"));
  HeadlessBackend b;
  bool stopped = false;
  std::string folder;
  // Stop at the first frame after the settings were read: the first of the next screen.
  b.on_frame = [&](const CapturedFrame&) {
    // `stopped` makes request_stop and the folder read happen once, however many frames come
    // before the program ends.
    if (!stopped && game.config.frame_rate_limit == 60.0f) {
      stopped = true;
      folder = current_folder();
      request_stop();
    }
  };
  // request_stop lets the program end itself, which the expected code of 0 confirms.
  const int code = run_headless(b, game_main, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(stopped);
  // The message is built only when the check fails, that is when reports is not empty, so front()
  // has a line to return.
  EXPECT_TRUE(b.reports.empty()) << report_lines(b).front();
  EXPECT_EQ(b.title, "Korvanthex");
  EXPECT_GT(b.full_screen_mode, 0);
  EXPECT_TRUE(b.pointer_hidden);
  EXPECT_TRUE(b.icon_set);
  EXPECT_FALSE(b.icon_builtin);  // the picture "KXWI" replaced the built-in icon
  EXPECT_GT(b.icon_w, 0);
  ASSERT_FALSE(b.frames.empty());
  EXPECT_EQ(b.frames.back().w, 320);
  EXPECT_EQ(b.frames.back().h, 200);
  EXPECT_EQ(folder, root / "DATA");
}

TEST(Startup, AMissingIconPictureReportsInvalidHandleAndKeepsTheBuiltInIcon) {
  TempFolder root;
  testing::make_game_folder(root.path(), std::string("60,0\r\n"));
  std::filesystem::remove(root / "DATA/KXWI");
  HeadlessBackend b;
  b.default_answer = DialogAnswer::yes;
  GameConfig config{};
  run_headless(b, [&] {
    window_setup();
    restart_setup();
    config = game.config;
  });
  EXPECT_EQ(report_lines(b), (std::vector<std::string>{main_report(258, 12), main_report(258, 14)}));
  EXPECT_TRUE(b.icon_builtin);
  EXPECT_EQ(config.frame_rate_limit, 60.0f);  // the start-up went on
}

// With no DATA folder and the dialog answered no, game_main still returns 0 after exactly one
// report.
TEST(Startup, MissingDataIsPathNotFound) {
  TempFolder root;  // no DATA, no SAVE
  HeadlessBackend b;
  b.default_answer = DialogAnswer::no;
  const int code = run_headless(b, game_main, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(report_lines(b), std::vector<std::string>{main_report(76, 9)});
}

// --- the restart paths ------------------------------------------------------------------------

// What the scripted screens saw on each pass through the restart.
struct Pass {
  // The current folder at the moment the screen began.
  std::string folder;
  // A copy of every game variable, compared whole against a fresh one.
  GameVariables state;
  std::array<SpriteSlot, kSpriteSlotCount> slots;
  float ready = 0;
  int live_images = 0;
  // The frame presented last before the screen ran, black if none had been.
  CapturedFrame last_frame;
  CapturedFrame page_one;
  size_t open_sounds = 0;
  // True when file number 2 could be opened again, so the restart had closed it.
  bool file_two_was_closed = false;
};
// scripted_screens is a plain function, so it shares its passes and the backend with the test
// through these globals.
std::vector<Pass> g_passes;
HeadlessBackend* g_backend = nullptr;
bool g_came_back = false;
SoundHandle g_playing = 0, g_paused = 0;

// Counts the images alive by asking for the width of every handle that may have been given.
int live_images() {
  int n = 0;
  // Asks for the width of every candidate handle from -2 down to -64 and counts those that answer
  // with a positive width.
  for (ImageHandle h = -2; h >= -64; --h) {
    if (image_width(h) > 0) ++n;
    // A handle that is no longer alive leaves a pending error, so it is cleared before the next
    // handle and before the file check reads pending_error.
    clear_pending_error();
  }
  return n;
}

// Leaves the game as a played one would: pictures, pages, files, sounds, variables.
void dirty_everything() {
  sprite_lib_init();
  set_screen(1, 1);
  clear_screen();
  set_pixel(3, 3, 0xFFFF0000u);
  set_screen(0, 1);
  set_pixel(4, 4, 0xFFFF0000u);
  sprite_from_image(0, 0);
  sprite_load(2, "KXWI");
  sprite_load(2, "KXWI");  // the first picture is now out of the table's reach
  sprite_place(2, 12, 90);
  // Values unlike a fresh game's, so the whole-state comparison after the restart notices any of
  // them that survives.
  game.score = 123;
  game.health = 40;
  game.asteroids[7].x = 55;
  game.shots[99].kind = 1;
  game.boss_shots[0].y = 3;
  game.typed_key = "x";
  game.song_choice = "4";
  game.shown_table.player_names[1] = "BOB";
  game.boss_steer = 777;
  game.display_counter = 2;
  game.prompt_from_play = 1;
  // File number 2 stays open; the next pass can open number 2 again only if the restart closed it.
  open_file("../SAVE/SCRATCH.TXT", kFileOutput, 2);
  // One looping sound and one paused sound, with the music handle pointing at the looping one.
  g_playing = open_sound("TESTSND");
  play_sound(g_playing);
  loop_sound(g_playing);
  g_paused = open_sound("TESTSND");
  play_sound(g_paused);
  pause_sound(g_paused);
  game.game_music = g_playing;
}

void quit_prompt_stand_in() {
  // The restart is not meant to return here: it starts scripted_screens again as pass 2, and the
  // test checks that g_came_back stays false.
  step(430, [] { restart_from_quit_prompt(); });
  g_came_back = true;  // never reached: the prompt is abandoned
}

// Runs as the screen after each restart: it records a Pass, then leaves through the quit-prompt
// restart on pass 1, the high-score restart on pass 2, and ends the program on pass 3.
void scripted_screens() {
  Pass p;
  p.folder = current_folder();
  p.state = game;
  p.slots = sprite_slots;
  p.ready = sprite_lib_ready;
  p.live_images = live_images();
  // On the first pass no frame may have been presented yet.
  if (!g_backend->frames.empty()) p.last_frame = g_backend->frames.back();
  set_screen(0, 1);
  display_frame();  // what page 1 of the new screen holds
  p.page_one = g_backend->frames.back();
  set_screen(0, 0);
  p.open_sounds = open_sound_count();
  open_file("../SAVE/OTHER.TXT", kFileOutput, 2);
  // An open that succeeds leaves no pending error; the file is closed again so the next pass
  // starts the same way.
  p.file_two_was_closed = pending_error() == 0;
  clear_pending_error();
  close_file(2);
  g_passes.push_back(p);

  // Case 2 has no break: if restart_from_high_scores returned, default would end the program and
  // the count of three passes would not be reached.
  switch (g_passes.size()) {
    case 1:
      dirty_everything();
      quit_prompt_stand_in();
      break;
    case 2:
      dirty_everything();
      change_folder("..");  // the high-score screen works in "SAVE"
      change_folder("SAVE");
      restart_from_high_scores();
    default:
      end_program_silently();
  }
}

TEST(Restart, BothPathsComeBackToAFreshGameFromTheRootFolder) {
  TempFolder root;
  testing::make_game_folder(root.path(), std::string("60,0\r\n"));
  testing::write_wav(root / "DATA/TESTSND", 2000);
  HeadlessBackend b;
  g_backend = &b;
  // The globals outlive a single test, so they are reset before the run.
  g_passes.clear();
  g_came_back = false;
  const int code = run_headless(b, [&] {
    window_setup();
    run_from_restart(scripted_screens);
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(b.reports.empty()) << report_lines(b).front();
  EXPECT_FALSE(g_came_back);
  ASSERT_EQ(g_passes.size(), 3u);

  for (size_t i = 0; i < g_passes.size(); ++i) {
    SCOPED_TRACE("pass " + std::to_string(i + 1));
    const Pass& p = g_passes[i];
    // The restart went into "DATA" from the root each time.
    EXPECT_EQ(p.folder, root / "DATA");
    // Everything forgotten but the settings and the icon's handle.
    GameVariables expected{};
    expected.config.frame_rate_limit = 60;
    // The icon's handle is taken from the pass itself, so only its survival matters, not its
    // value.
    expected.window_icon_image = p.state.window_icon_image;
    // Pass 2 follows the quit-prompt restart and pass 3 the high-score one, and each sets only its
    // own intro flag.
    expected.intro_skip_after_quit = i == 1 ? 1.0f : 0.0f;
    expected.intro_skip_after_game_over = i == 2 ? 1.0f : 0.0f;
    EXPECT_TRUE(p.state == expected);
    // These spot checks name the fields when the whole-state comparison above fails.
    EXPECT_EQ(p.state.score, 0.0f);
    EXPECT_EQ(p.state.asteroids[7].x, 0.0f);
    EXPECT_EQ(p.slots, (std::array<SpriteSlot, kSpriteSlotCount>{}));
    EXPECT_EQ(p.ready, 0.0f);
    // Only the new screen is alive: every picture and the old screen were released.
    EXPECT_EQ(p.live_images, 1);
    // A fresh, black screen: nothing of the old pages shows.
    ASSERT_EQ(p.last_frame.w, 320);
    // Only the colour bits are compared with black, ignoring alpha.
    EXPECT_EQ(p.last_frame.pixel(4, 4) & 0xFFFFFFu, 0u);
    EXPECT_EQ(p.page_one.pixel(3, 3) & 0xFFFFFFu, 0u);
    EXPECT_EQ(p.open_sounds, 0u);
    EXPECT_TRUE(p.file_two_was_closed);
  }
}

TEST(Restart, SoundsTheLastGameOpenedAreClosedAndNoneLoops) {
  TempFolder root;
  testing::make_game_folder(root.path(), std::string("60,0\r\n"));
  testing::write_wav(root / "DATA/TESTSND", 2000);
  HeadlessBackend b;
  int pass = 0;
  // The lambda given to run_from_restart captures nothing, so it reaches the test's locals through
  // these static pointers, set again on each run.
  static int* pass_ptr;
  pass_ptr = &pass;
  size_t voices_before = 0;
  static size_t* voices_ptr;
  voices_ptr = &voices_before;
  static HeadlessBackend* bp;
  bp = &b;
  run_headless(b, [&] {
    window_setup();
    run_from_restart([] {
      if ((*pass_ptr)++ == 0) {
        const SoundHandle music = open_sound("TESTSND");
        play_sound(music);
        loop_sound(music);
        const SoundHandle effect = open_sound("TESTSND");
        play_sound(effect);
        const SoundHandle paused = open_sound("TESTSND");
        play_sound(paused);
        pause_sound(paused);
        const SoundHandle closed = open_sound("TESTSND");
        close_game_sound(closed);  // closed by the game itself: not closed again
        *voices_ptr = bp->sound_model.voice_count();
        restart_from_quit_prompt();
      }
      // Playing sounds play out without looping; paused ones are released at once.
      EXPECT_EQ(open_sound_count(), 0u);
      // Of those three voices, the music and the effect are still playing after the restart.
      EXPECT_EQ(bp->sound_model.voice_count(), 2u);
      // After 2100 ms no voice is left, so the music no longer loops.
      bp->sleep_ms(2100);
      EXPECT_EQ(bp->sound_model.voice_count(), 0u);
      end_program_silently();
    });
  }, Ending::program_ends);
  EXPECT_EQ(voices_before, 3u);
  // One pass before the restart and one after it.
  EXPECT_EQ(pass, 2);
  EXPECT_TRUE(b.reports.empty()) << report_lines(b).front();
}

// --- frame pacing -------------------------------------------------------------------------------

TEST(Pacing, ReachingAndEqualityFormsPresentEveryKPlusOneIterations) {
  // With display_skip K, a counter starting at 0 presents once every K+1 iterations: K 2 over 9
  // iterations gives 3. A negative K presents every iteration under reaching and never under
  // equality.
  struct Case {
    PaceTest test;
    float skip;
    float counter;  // at the start
    int iterations;
    int presented;
  };
  const std::vector<Case> cases = {
      {PaceTest::reaching, 0, 0, 9, 9},  {PaceTest::equality, 0, 0, 9, 9},
      {PaceTest::reaching, 2, 0, 9, 3},  {PaceTest::equality, 2, 0, 9, 3},
      {PaceTest::reaching, 2, 2, 3, 1},  {PaceTest::equality, 2, 1, 1, 0},
      {PaceTest::reaching, -1, 0, 5, 5},  // presents every iteration
      {PaceTest::equality, -1, 0, 5, 0},  // never
      {PaceTest::reaching, 0.5f, 0, 6, 3}, {PaceTest::equality, 0.5f, 0, 6, 0},
      {PaceTest::equality, 2, 5, 9, 0},  // a counter past the value never comes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + (c.test == PaceTest::reaching ? " reaching" : " equality"));
    HeadlessBackend b;
    uint64_t presented = 0;
    run_headless(b, [&] {
      // pace_frame needs a screen to present; the counter difference below counts only the
      // presents made by the loop.
      set_screen(new_image(320, 200, 32));
      display_frame();
      game.config.display_skip = c.skip;
      game.display_counter = c.counter;
      const uint64_t before = b.frame_count;
      for (int i = 0; i < c.iterations; ++i) pace_frame(c.test);
      presented = b.frame_count - before;
    });
    EXPECT_EQ(presented, static_cast<uint64_t>(c.presented));
  }
}

// With skip 1 and counter 1 a frame is due by equality; presenting sets the counter to -1 and
// counting brings it to 0, which has not reached 1, so reaching finds nothing due.
TEST(Pacing, PresentingSetsTheCounterToMinusOneAndCountingAddsOne) {
  HeadlessBackend b;
  run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    game.config.display_skip = 1;
    game.display_counter = 1;
    EXPECT_TRUE(frame_due(PaceTest::equality));
    present_frame();
    EXPECT_EQ(game.display_counter, -1.0f);
    count_iteration();
    EXPECT_EQ(game.display_counter, 0.0f);
    EXPECT_FALSE(frame_due(PaceTest::reaching));
  });
}

}  // namespace
}  // namespace kx
