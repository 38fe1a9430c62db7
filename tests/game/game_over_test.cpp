// Game over as play enters it: the banner over play's last picture, the sound's pause, the
// key wait, the bonus by difficulty, the name entry and what it stores, and the way through
// the high-score screen back to a restart without the intro.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound_decode.h"
#include "sprlib/sprlib.h"
#include "tests/game/scenario.h"
#include "tests/support/game_folder.h"
#include "tests/support/sound_log.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr uint32_t kRed = 0xFFBF0000u;     // game over and the name entry
constexpr uint32_t kStar = 0xFFFF8000u;    // a pixel of play's last picture
constexpr uint32_t kYellow = 0xFFFFFF00u;  // "HIGH SCORES"

std::string rec(const std::string& scores, const std::array<std::string, 6>& strings) {
  std::string r = scores;
  for (const std::string& s : strings) r += ",\"" + s + "\"";
  return r + "\r\n";
}
const std::string kEmptyTable = rec("0,0,0", {"", "", "", "", "", ""});
const std::string kTable543 = rec("500,400,300", {"A", "B", "C", " [ON EASY]", " [ON MEDIUM]", " [ON HARD]"});

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a game-over run saw, frame by frame, as the program thread presented them.
struct Seen {
  std::optional<CapturedFrame> play_frame, banner, press_key, name_banner, name_typed, table;
  bool music_closed_at_banner = false;
  SoundDevice::Voice over_sound = 0;  // the voice of "KXDS" at the banner
  bool over_sound_closed_after_pause = false;
  double key_after_press_key_ms = 0;
  HighScoreTable shown_table;
  int passes = 0;
  GameVariables after_restart;
  std::string folder_after_restart;
};

struct Game {
  std::string label;
  float score;
};

Seen* g_seen = nullptr;
Game g_game;
SoundHandle g_music = 0;

// Play as it ends: a picture of stars and the status line on the shown page, the music
// looping, the clean page drawn on, presentation on request; then game over.
void play_until_game_over() {
  Seen& seen = *g_seen;
  if (++seen.passes > 1) {
    seen.after_restart = game;
    seen.folder_after_restart = current_folder();
    end_program_silently();
  }
  sprite_lib_init();
  set_screen(shown_page, shown_page);
  for (int x = 3; x < 320; x += 7)
    for (int y = 2; y < 200; y += 5) set_pixel(x, y, kStar);
  set_color(make_rgb32(191, 191, 191));
  set_font(8);
  print_at(40, 0, "HEALTH: 0    SCORE: 12");
  set_font(16);
  set_screen(clean_page, shown_page);
  game.difficulty_label = g_game.label;
  game.score = g_game.score;
  game.game_music = open_sound("KXGM1");
  play_sound(game.game_music);
  loop_sound(game.game_music);
  g_music = game.game_music;
  display_frame();
  game_over();
}

bool red_text_at(const CapturedFrame& f, int x, int y, int chars) {
  return testing::count_colour(f, x, y, x + 8 * chars, y + 16, kRed) > 0;
}

struct OverRun {
  testing::TempFolder root;
  HeadlessBackend b;
  testing::SoundLog sound{b.sound_model, b.now_ms};
  Seen seen;
  std::string typed;            // the name, typed once its prompt shows
  std::optional<std::string> file_while_typing;  // "HS.DAT" as it is made while the name is typed
  double pause_key_ms = 10;     // a key pressed this long after the banner, in the pause
  double wait_key_ms = 300;     // and this long after "Press any key..."

  OverRun(const std::optional<std::string>& hs, int over_sound_ms) {
    testing::make_game_folder(root.path(), std::string("60,0\r\n"));
    testing::write_wav(fs::path(root.path()) / "DATA" / "KXGM1", 2000);
    const fs::path kxds = fs::path(root.path()) / "DATA" / "KXDS";
    if (over_sound_ms > 0)
      testing::write_wav(kxds, over_sound_ms);
    else
      fs::remove(kxds);
    if (hs) write_file(hs_path(), *hs);
    b.keep_frames = 2;
    b.sound_device = &sound;
  }
  std::string hs_path() const { return root / "SAVE/HS.DAT"; }

  int run(const Game& g) {
    g_seen = &seen;
    g_game = g;
    b.on_frame = [this](const CapturedFrame& f) { watch(f); };
    bool gave_up = false;
    return testing::run_guarded(
        b,
        [] {
          window_setup();
          run_from_restart(play_until_game_over);
        },
        gave_up);
  }

  // Each frame is told by what it shows.
  void watch(const CapturedFrame& f) {
    if (seen.passes != 1) return;
    const bool stars = testing::count_colour(f, 0, 0, 320, 200, kStar) > 0;
    if (testing::count_colour(f, 40, 64, 128, 80, kYellow) > 0) {
      if (seen.table) return;
      seen.table = f;
      seen.shown_table = game.shown_table;
      b.tap_at(b.now_ms + 100, 57, ' ');
    } else if (!red_text_at(f, 124, 80, 9)) {
      if (stars) seen.play_frame = f;  // the last one before game over counts
    } else if (stars && !red_text_at(f, 100, 96, 16)) {
      if (seen.banner) return;
      seen.banner = f;
      seen.music_closed_at_banner = detail::sound_voice(g_music) == 0;
      seen.over_sound = detail::sound_voice(game.game_over_sound);
      b.tap_at(b.now_ms + pause_key_ms, 57, ' ');
    } else if (stars) {
      if (seen.press_key) return;
      seen.press_key = f;
      seen.over_sound_closed_after_pause =
          detail::sound_voice(game.game_over_sound) == 0 &&
          std::count(sound.released.begin(), sound.released.end(), seen.over_sound) == 1;
      seen.key_after_press_key_ms = b.now_ms + wait_key_ms;
      b.tap_at(seen.key_after_press_key_ms, 57, ' ');
    } else if (!seen.name_banner) {
      seen.name_banner = f;
      if (file_while_typing) write_file(hs_path(), *file_while_typing);
      b.type_at(b.now_ms + 50, typed + "\r");
    } else if (red_text_at(f, 88 + 8 * 7, 96, 1)) {
      seen.name_typed = f;
    }
  }
};

// Pixels that differ between two frames, and how many of them are not `colour` in `now`.
struct Change {
  int inside = 0, outside = 0, not_colour = 0;
};
Change changes(const CapturedFrame& was, const CapturedFrame& now, int x0, int y0, int x1, int y1,
               uint32_t colour) {
  Change c;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (was.pixel(x, y) == now.pixel(x, y)) continue;
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      (in ? c.inside : c.outside)++;
      if (now.pixel(x, y) != colour) ++c.not_colour;
    }
  return c;
}

const std::string kGameOverText = "               GAME OVER               ";
const std::string kPressAnyKeyText = "            Press any key...           ";

TEST(GameOver, BannerOverPlaysLastPictureThenPressAnyKey) {
  OverRun run(kTable543, 500);
  EXPECT_EQ(run.run({" [ON EASY]", 3}), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.seen.play_frame && run.seen.banner && run.seen.press_key);
  // "GAME OVER" at x 124 to 195, y 80 to 95, in (191, 0, 0); the blanks of the 39-character
  // text and the space between the letters keep play's picture.
  const Change banner = changes(*run.seen.play_frame, *run.seen.banner, 124, 80, 196, 96, kRed);
  EXPECT_GT(banner.inside, 100);
  EXPECT_EQ(banner.outside, 0);
  EXPECT_EQ(banner.not_colour, 0);
  EXPECT_EQ(run.seen.banner->pixel(4 + 7 * 8 + 4, 82), run.seen.play_frame->pixel(4 + 7 * 8 + 4, 82));
  // "Press any key..." at x 100 to 227, y 96 to 111.
  const Change press = changes(*run.seen.banner, *run.seen.press_key, 100, 96, 228, 112, kRed);
  EXPECT_GT(press.inside, 100);
  EXPECT_EQ(press.outside, 0);
  EXPECT_EQ(press.not_colour, 0);
  // Both texts exactly at x 4, at y 80 and 96.
  testing::expect_text_at(*run.seen.banner, 4, 80, 16, kGameOverText, kRed);
  testing::expect_text_at(*run.seen.press_key, 4, 80, 16, kGameOverText, kRed);
  testing::expect_text_at(*run.seen.press_key, 4, 96, 16, kPressAnyKeyText, kRed);
  // The status line of play stays.
  EXPECT_EQ(testing::count_colour(*run.seen.press_key, 40, 0, 220, 8, 0xFFBFBFBFu),
            testing::count_colour(*run.seen.play_frame, 40, 0, 220, 8, 0xFFBFBFBFu));
}

TEST(GameOver, SoundPauseAndTheKeyWait) {
  struct Case {
    const char* what;
    int sound_ms;  // 0: no "KXDS"
    double pause_ms;
  };
  const std::vector<Case> cases = {
      {"the sound's length and a tenth", 500, 600},
      {"a longer sound", 1200, 1300},
      {"no sound: a tenth of a second", 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverRun run(kTable543, c.sound_ms);
    EXPECT_EQ(run.run({" [ON EASY]", 3}), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_TRUE(run.seen.banner && run.seen.press_key && run.seen.table);
    EXPECT_NEAR(run.seen.press_key->at_ms - run.seen.banner->at_ms, c.pause_ms, 10);
    EXPECT_TRUE(run.seen.music_closed_at_banner);
    // Played once, right after the banner, and closed once its pause was over.
    const auto& starts = run.sound.starts;
    const auto over = std::find_if(starts.begin(), starts.end(), [&](const auto& s) { return s.voice == run.seen.over_sound; });
    if (c.sound_ms > 0) {
      ASSERT_NE(over, starts.end());
      EXPECT_EQ(over->at_ms, run.seen.banner->at_ms);
      EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [&](const auto& s) { return s.voice == run.seen.over_sound; }), 1);
      EXPECT_TRUE(run.seen.over_sound_closed_after_pause);
    } else {
      EXPECT_EQ(run.seen.over_sound, 0u);
    }
    // The key pressed in the pause did not end the wait: the table came after the later key.
    EXPECT_GE(run.seen.table->at_ms, run.seen.key_after_press_key_ms);
  }
}

TEST(GameOver, BonusPlaceNameAndWhatIsStored) {
  struct Case {
    const char* what;
    std::string file;
    Game g;
    std::string typed;
    bool prompt;
    std::string stored;  // "" when the file must stay as it was, untouched
    std::string shown_name;
    float shown_score;
  };
  const std::vector<Case> cases = {
      {"easy, 0 points: no place", kEmptyTable, {" [ON EASY]", 0}, "", false, "", "", 0},
      {"medium, 0 points enters an empty table", kEmptyTable, {" [ON MEDIUM]", 0}, "ZED", true,
       rec("75,0,0", {"ZED", "", "", " [ON MEDIUM]", "", ""}), "ZED", 0},
      {"hard, 0 points enters an empty table", kEmptyTable, {" [ON HARD]", 0}, "ZED", true,
       rec("150,0,0", {"ZED", "", "", " [ON HARD]", "", ""}), "ZED", 0},
      {"medium, 1234 points stored as 1309", kEmptyTable, {" [ON MEDIUM]", 1234}, "AL", true,
       rec("1309,0,0", {"AL", "", "", " [ON MEDIUM]", "", ""}), "AL", 1234},
      {"a tie with place 2 takes place 3", kTable543, {" [ON EASY]", 400}, "N", true,
       rec("500,400,400", {"A", "B", "N", " [ON EASY]", " [ON MEDIUM]", " [ON EASY]"}), "A", 500},
      {"a tie with place 3 takes nothing", kTable543, {" [ON EASY]", 300}, "", false, "", "A", 500},
      {"an unknown label adds nothing", kTable543, {"", 300}, "", false, "", "A", 500},
      {"a long name stored whole, shown cut", kEmptyTable, {" [ON EASY]", 7}, "ABCDEFGHIJKLMNOP", true,
       rec("7,0,0", {"ABCDEFGHIJKLMNOP", "", "", " [ON EASY]", "", ""}), "ABCDEFGHIJ...", 7},
      {"an empty name", kEmptyTable, {" [ON EASY]", 7}, "", true, rec("7,0,0", {"", "", "", " [ON EASY]", "", ""}),
       "", 7},
      {"a quote after the first character and a Ctrl-Z are kept out", kEmptyTable, {" [ON EASY]", 7},
       "O\"B\x1aY", true, rec("7,0,0", {"OBY", "", "", " [ON EASY]", "", ""}), "OBY", 7},
      {"a quoted name may hold commas", kEmptyTable, {" [ON EASY]", 7}, "\"A, B\"", true,
       rec("7,0,0", {"A, B", "", "", " [ON EASY]", "", ""}), "A, B", 7},
      {"a comma outside quotes is not taken", kEmptyTable, {" [ON EASY]", 7}, "A,B", true,
       rec("7,0,0", {"AB", "", "", " [ON EASY]", "", ""}), "AB", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverRun run(c.file, 100);
    run.typed = c.typed;
    const ino_t inode = inode_of(run.hs_path());
    EXPECT_EQ(run.run(c.g), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_TRUE(run.seen.table);
    EXPECT_EQ(run.seen.name_banner.has_value(), c.prompt);
    if (c.stored.empty()) {
      EXPECT_EQ(read_file(run.hs_path()), c.file);
      EXPECT_EQ(inode_of(run.hs_path()), inode);
    } else {
      EXPECT_EQ(read_file(run.hs_path()), c.stored);
    }
    EXPECT_EQ(run.seen.shown_table.player_names[0], c.shown_name);
    EXPECT_EQ(run.seen.shown_table.scores[0], c.shown_score);
    // The restart after the table skips the intro and forgets the game.
    EXPECT_EQ(run.seen.passes, 2);
    EXPECT_EQ(run.seen.after_restart.intro_skip_after_game_over, 1.0f);
    EXPECT_EQ(run.seen.after_restart.score, 0.0f);
    EXPECT_EQ(run.seen.after_restart.player_name, "");
    EXPECT_EQ(run.seen.after_restart.shown_table, HighScoreTable{});
    EXPECT_EQ(run.seen.folder_after_restart, run.root / "DATA");
  }
}

TEST(GameOver, NameEntryScreen) {
  OverRun run(kEmptyTable, 100);
  run.typed = "KIM";
  EXPECT_EQ(run.run({" [ON EASY]", 5}), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.seen.name_banner && run.seen.name_typed);
  // Black but for "GAME OVER" in its place and colour.
  const CapturedFrame& f = *run.seen.name_banner;
  EXPECT_GT(testing::count_colour(f, 124, 80, 196, 96, kRed), 100);
  EXPECT_EQ(testing::count_other(f, 0, 0, 320, 200, testing::kBlack, kRed), 0);
  EXPECT_EQ(testing::count_colour(f, 0, 0, 124, 200, kRed) + testing::count_colour(f, 196, 0, 320, 200, kRed), 0);
  testing::expect_text_at(f, 4, 80, 16, kGameOverText, kRed);
  // "NAME?: " at row 7, column 12 (x 88, y 96), the typed name after it, in the same colour.
  const CapturedFrame& t = *run.seen.name_typed;
  EXPECT_TRUE(red_text_at(t, 88, 96, 7));
  EXPECT_TRUE(red_text_at(t, 88 + 8 * 7, 96, 3));
  EXPECT_EQ(testing::count_other(t, 0, 0, 320, 200, testing::kBlack, kRed), 0);
}

// The place is asked for again once the name is typed, from the file as it is then: another
// program may have rewritten it meanwhile. Here 450 takes place 2 of 500, 400, 300 at first.
TEST(GameOver, PlaceIsReadAgainAfterTheName) {
  struct Case {
    const char* what;
    std::string file_while_typing;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"now place 3", rec("600,500,400", {"X", "Y", "Z", " [ON HARD]", " [ON HARD]", " [ON HARD]"}),
       rec("600,500,450", {"X", "Y", "NEW", " [ON HARD]", " [ON HARD]", " [ON EASY]"})},
      {"now place 1", rec("100,0,0", {"X", "", "", " [ON HARD]", "", ""}),
       rec("450,100,0", {"NEW", "X", "", " [ON EASY]", " [ON HARD]", ""})},
      {"now no place: the file is written back as read",
       rec("1000,900,800", {"X", "Y", "Z", " [ON HARD]", " [ON HARD]", " [ON HARD]"}),
       rec("1000,900,800", {"X", "Y", "Z", " [ON HARD]", " [ON HARD]", " [ON HARD]"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverRun run(kTable543, 100);
    run.typed = "NEW";
    run.file_while_typing = c.file_while_typing;
    EXPECT_EQ(run.run({" [ON EASY]", 450}), 0);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_TRUE(run.seen.name_banner && run.seen.table);
    EXPECT_EQ(read_file(run.hs_path()), c.stored);
  }
}

// The real game from its start: a medium game whose health runs out at once goes through
// game over, the name entry and the table, and comes back to the title without the intro.
TEST(GameOver, FromPlayThroughTheTableBackToTheTitle) {
  testing::GameRun run;
  write_file(run.root / "SAVE/HS.DAT", kEmptyTable);
  using testing::Screen;
  std::string stored;
  float notice_after_table = -1, skip_flag = -1;
  bool saw_banner = false;
  testing::cue_menus_to_banner(run, '2');
  // A few iterations into play the ship's health is gone.
  run.then([](const CapturedFrame&) { return game.health == 100 && game.spawn_range < 16000 - 10; },
           [](const CapturedFrame&) { game.health = 0; });
  // Keys for the waits come after the waits have begun.
  run.then([](const CapturedFrame& f) { return red_text_at(f, 100, 96, 16); },
           [&](const CapturedFrame&) { run.b.tap_at(run.b.now_ms + 50, 57, ' '); });
  // The name entry: black but for red text.
  run.then([](const CapturedFrame& f) {
             return red_text_at(f, 124, 80, 9) && testing::count_other(f, 0, 0, 320, 200, testing::kBlack, kRed) == 0;
           },
           [&](const CapturedFrame&) {
             saw_banner = true;
             run.type("P1\r");
           });
  run.then([](const CapturedFrame& f) { return testing::count_colour(f, 40, 64, 128, 80, kYellow) > 0; },
           [&](const CapturedFrame&) {
             stored = read_file(run.root / "SAVE/HS.DAT");
             run.b.tap_at(run.b.now_ms + 50, 57, ' ');
           });
  run.then([](const CapturedFrame& f) { return testing::screen_of(f) == Screen::title; },
           [&](const CapturedFrame&) {
             notice_after_table = game.notice_count;
             skip_flag = game.intro_skip_after_game_over;
             request_stop();
           });
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(run.all_cues_fired()) << "stopped before cue " << run.next_cue;
  EXPECT_TRUE(saw_banner);
  EXPECT_EQ(stored, rec("75,0,0", {"P1", "", "", " [ON MEDIUM]", "", ""}));
  EXPECT_EQ(skip_flag, 1.0f);
  EXPECT_EQ(notice_after_table, 0.0f);
}

}  // namespace
}  // namespace kx
