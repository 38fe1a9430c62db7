// The high-score file: the bytes it is written with, the place rule, the insertion, reading
// bad files, a missing or write-protected file; and the high-score screen with its restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/drawing.h"
#include "game/game.h"
#include "game/high_score_file.h"
#include "game/screens.h"
#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "sprlib/sprlib.h"
#include "tests/game/scenario.h"
#include "tests/support/game_folder.h"
#include "tests/support/leftovers.h"
#include "tests/support/other_user.h"
#include "tests/support/reports.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::report_lines;
using testing::write_file;

// Builds the exact text of one report line for an error in the main module. The tests compare
// report_lines with these strings, so the wording and spacing have to match what the backend
// records.
std::string main_report(int error, unsigned line) {
  return "Unhandled Error #" + std::to_string(error) + " Line: " + std::to_string(line) + " (in main module)";
}

// A record: the score fields as written, then six strings each put in quotes, then CR LF.
std::string rec(const std::string& scores, const std::array<std::string, 6>& strings) {
  // The scores come in already joined, so each case spells the exact number form it expects, such
  // as ".25" or "1.234568E+07". The strings are quoted as they are, with no escaping: rec("1,2,3",
  // {"p", ...}) gives 1,2,3,"p",...,"u" then CR LF, and a string holding a quote ends up with a
  // bare quote inside its field.
  std::string r = scores;
  for (const std::string& s : strings) r += ",\"" + s + "\"";
  return r + "\r\n";
}

// The empty table, as its bytes.
const std::string kEmptyTable = {0x30, 0x2C, 0x30, 0x2C, 0x30, 0x2C, 0x22, 0x22, 0x2C, 0x22, 0x22, 0x2C, 0x22,
                                 0x22, 0x2C, 0x22, 0x22, 0x2C, 0x22, 0x22, 0x2C, 0x22, 0x22, 0x0D, 0x0A};
// Three filled places, 500, 400 and 300, named A, B and C, with one label of each difficulty in
// that order. Many cases start from it and expect it back unchanged when no insertion lands.
const std::string kTable543 = rec("500,400,300", {"A", "B", "C", " [ON EASY]", " [ON MEDIUM]", " [ON HARD]"});

// A game folder whose "SAVE" holds `hs` as "HS.DAT" (none for nullopt); a body runs in "DATA".
struct SaveRun {
  // Declared before the backend, so the folder exists before the constructor body fills it.
  testing::TempFolder root;
  HeadlessBackend b;
  // Set at the end of each body, to check that the routines leave the game in "DATA" as they found
  // it.
  std::string folder_after;
  explicit SaveRun(const std::optional<std::string>& hs) {
    // The folders are laid out first, so HS.DAT can then be written into the existing "SAVE".
    // nullopt leaves no file, while an empty string leaves a 0-byte one.
    testing::make_game_folder(root.path(), std::string("60,0\r\n"));
    if (hs) write_file(hs_path(), *hs);
    // Every dialog is answered Yes, so a run goes on past a report. The write-protected case
    // relies on this to reach the write after the refused open.
    b.default_answer = DialogAnswer::yes;
  }
  std::string hs_path() const { return root / "SAVE/HS.DAT"; }
  std::string hs() const { return read_file(hs_path()); }
  // Each body runs after change_folder("DATA"), where the game plays, and folder_after records
  // where the routines left the current folder.
  int run(const std::function<void()>& body) {
    return run_headless(b, [&] {
      change_folder("DATA");
      body();
      folder_after = current_folder();
    });
  }
  std::string data_folder() const { return root / "DATA"; }
  // What "SAVE" holds besides "CONFIG.CFG" and "HS.DAT".
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    // Lists "SAVE" one level deep. A temporary left by a rewrite would show up here, which is how
    // the tests check that each rewrite cleaned up.
    for (const auto& e : fs::directory_iterator(root / "SAVE")) {
      const std::string n = e.path().filename().string();
      if (n != "CONFIG.CFG" && n != "HS.DAT") out.push_back(n);
    }
    return out;
  }
};

// Returns 0 when stat fails. Comparing the inode before and after a run tells a file left alone
// from one replaced by a new file.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// --- writing ----------------------------------------------------------------------------------

struct Insert {
  // A float, as high_score_insert takes it. Place 0 inserts nothing but the table is still
  // rewritten, as the first two cases show.
  float place;
  std::string name;
  float score;
  std::string label;
};

TEST(HighScoreFile, BytesWritten) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::vector<Insert> inserts;
    std::string after;
  };
  // In the three-place case, BOB goes to place 1, then ALICE at place 1 pushes BOB to place 2,
  // then the unnamed 12345678 takes place 3. The bytes show the number forms: 1234, 50.5,
  // 1.234568E+07 with seven digits, 1E+07 for ten million but 9999999 in full, and .25 with no
  // leading zero.
  const std::vector<Case> cases = {
      {"the empty table rewritten as it is", kEmptyTable, {{0, "X", 5, ""}}, kEmptyTable},
      {"a 0-byte file rewritten as the empty table", std::string(), {{0, "X", 5, ""}}, kEmptyTable},
      {"the example of three places",
       kEmptyTable,
       {{1, "BOB", 50.5f, " [ON HARD]"}, {1, "ALICE", 1234, " [ON EASY]"}, {3, "", 12345678, ""}},
       "1234,50.5,1.234568E+07,\"ALICE\",\"BOB\",\"\",\" [ON EASY]\",\" [ON HARD]\",\"\"\r\n"},
      {"ten million", kEmptyTable, {{1, "N", 10000000, " [ON EASY]"}},
       rec("1E+07,0,0", {"N", "", "", " [ON EASY]", "", ""})},
      {"below one and negative", kEmptyTable, {{1, "Q", 0.25f, ""}, {3, "M", -3, ""}},
       rec(".25,0,-3", {"Q", "", "M", "", "", ""})},
      {"a name with commas and a label kept byte for byte", kEmptyTable, {{2, "A, B,", 9999999, " [ON MEDIUM]"}},
       rec("0,9999999,0", {"", "A, B,", "", "", " [ON MEDIUM]", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh game folder per case, so no table carries over from the case before.
    SaveRun run(c.before);
    run.run([&] {
      for (const Insert& i : c.inserts) high_score_insert(i.place, i.name, i.score, i.label);
    });
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(run.hs(), c.after);
    EXPECT_EQ(run.folder_after, run.data_folder());
    EXPECT_TRUE(run.strays().empty());
  }
  // Pins the lengths of the literals themselves, which the comparisons above take as given.
  EXPECT_EQ(kEmptyTable.size(), 25u);
  EXPECT_EQ(cases[2].after.size(), 70u);
}

// The same entry, 450 with " [ON HARD]", is put at each place of kTable543. At place p, the
// entries from p on move down one and the old third place drops off. Places 0, 4, 1.5 and -1 leave
// the table as it was.
TEST(HighScoreFile, InsertionShiftsThePlacesBelow) {
  const Insert x{0, "X", 450, " [ON HARD]"};
  struct Case {
    float place;
    std::string after;
  };
  const std::vector<Case> cases = {
      {1, rec("450,500,400", {"X", "A", "B", " [ON HARD]", " [ON EASY]", " [ON MEDIUM]"})},
      {2, rec("500,450,400", {"A", "X", "B", " [ON EASY]", " [ON HARD]", " [ON MEDIUM]"})},
      {3, rec("500,400,450", {"A", "B", "X", " [ON EASY]", " [ON MEDIUM]", " [ON HARD]"})},
      {0, kTable543},
      {4, kTable543},
      {1.5f, kTable543},
      {-1, kTable543},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    SaveRun run(kTable543);
    run.run([&] { high_score_insert(c.place, x.name, x.score, x.label); });
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(run.hs(), c.after);
  }
}

// --- the place rule ---------------------------------------------------------------------------

TEST(HighScoreFile, PlaceRule) {
  const std::string k500 = rec("500,0,0", {"A", "", "", "", "", ""});
  struct Case {
    const char* what;
    std::string file;
    float score;
    float place;
  };
  // The place is the first one whose stored score is strictly below the new score, so a tie ranks
  // below the stored entry, and 0 means no place. With 500,400,300, 450 is not above 500 but is
  // above 400, so it takes place 2. A stored 1.234568E+07 reads as 12345680, so 12345679 is not
  // above it and also gets place 2.
  const std::vector<Case> cases = {
      {"empty table, above 0", kEmptyTable, 0.5f, 1},
      {"empty table, 0", kEmptyTable, 0, 0},
      {"empty table, negative", kEmptyTable, -1, 0},
      {"above all", kTable543, 501, 1},
      {"a tie with place 1", kTable543, 500, 2},
      {"between 1 and 2", kTable543, 450, 2},
      {"a tie with place 2", kTable543, 400, 3},
      {"a tie with place 3", kTable543, 300, 0},
      {"below all", kTable543, 299.5f, 0},
      {"500, 0, 0 with 10", k500, 10, 2},
      {"a 0-byte file", "", 1, 1},
      {"two records: the second counts", rec("9000,8000,7000", {"", "", "", "", "", ""}) + kTable543, 450, 2},
      {"no line end after the record", kTable543.substr(0, kTable543.size() - 2), 400, 3},
      {"a stored score of 12345678 reads as 12345680", rec("1.234568E+07,0,0", {"", "", "", "", "", ""}),
       12345679, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveRun run(c.file);
    // Taken before the run: if the lookup had replaced the file, the inode would differ
    // afterwards.
    const ino_t inode = inode_of(run.hs_path());
    // -1 is never an expected place, so a body that did not run fails the comparison.
    float place = -1;
    run.run([&] { place = high_score_place(c.score); });
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    EXPECT_EQ(place, c.place);
    EXPECT_EQ(run.folder_after, run.data_folder());
    // Only read: not rewritten.
    EXPECT_EQ(run.hs(), c.file);
    EXPECT_EQ(inode_of(run.hs_path()), inode);
  }
}

// --- reading bad files ------------------------------------------------------------------------

// Read by high_score_insert with place 0, whose rewrite stores the table as it was read.
TEST(HighScoreFile, BadFilesReadAsTheErrorModelSays) {
  const std::array<std::string, 6> abc = {"A", "B", "C", "x", "y", "z"};
  const std::string full = rec("500,400,300", abc);
  // The values the reports carry for the open and for the record's read, used by the cases below.
  const unsigned open_line = 512, record_line = 514;
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::vector<std::string> reports;
    std::string table;  // as rewritten
  };
  // The out-of-range case shows two reports and the values shifting one field left: 400 and 300
  // fill the first two scores and the names start at B. With a quote inside a name, the name ends
  // at the quote, D is dropped, and E stays third.
  const std::vector<Case> cases = {
      {"cut after two scores", std::string("500,400"), {main_report(62, record_line)},
       rec("500,400,0", {"", "", "", "", "", ""})},
      {"cut inside a name", std::string("500,400,300,\"AL"), {main_report(62, record_line)},
       rec("500,400,300", {"AL", "", "", "", "", ""})},
      {"an empty line after the record", full + "\r\n", {main_report(62, record_line)}, rec("0,0,300", abc)},
      {"two records", rec("1,2,3", {"p", "q", "r", "s", "t", "u"}) + full, {}, full},
      {"no line end after the record", full.substr(0, full.size() - 2), {}, full},
      {"a Ctrl-Z ends the file", full + "\x1a" + rec("1,2,3", abc), {}, full},
      {"a score beyond the float range", "1E+39," + full.substr(4),
       {main_report(6, record_line), main_report(62, record_line)},
       rec("400,300,0", {"B", "C", "x", "y", "z", ""})},
      {"a name holding a quote ends there, the fields after stay in place",
       rec("500,400,300", {"A", "C\"D", "E", "x", "y", "z"}), {}, rec("500,400,300", {"A", "C", "E", "x", "y", "z"})},
      {"a name holding commas", rec("500,400,300", {"A,B", ",", "E", "x", "y", "z"}), {},
       rec("500,400,300", {"A,B", ",", "E", "x", "y", "z"})},
      {"blanks before the fields", " 500, 400 ,300,  \"A\",\"B\",\"C\",\"x\",\"y\",\"z\"\r\n", {}, full},
      {"no file: one report, and a fresh table is written", std::nullopt, {main_report(53, open_line)},
       kEmptyTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveRun run(c.file);
    // Place 0 inserts nothing, so the rewritten file shows exactly what the reading made of the
    // bad bytes.
    run.run([] { high_score_insert(0, "X", 1, ""); });
    EXPECT_EQ(report_lines(run.b), c.reports);
    EXPECT_EQ(run.hs(), c.table);
    EXPECT_EQ(run.folder_after, run.data_folder());
  }
}

TEST(HighScoreFile, MissingSaveFolderIsOneReportPerRoutineAndNothingIsWritten) {
  SaveRun run(kTable543);
  // Removed after the folder was set up, so both routines fail to reach the table.
  fs::remove_all(run.root / "SAVE");
  float place = -1;
  std::vector<std::string> after_place;
  std::string folder_after_place;
  run.run([&] {
    place = high_score_place(5);
    // Captured between the two calls to show that each routine adds its own single report.
    after_place = report_lines(run.b);
    folder_after_place = current_folder();
    high_score_insert(place, "X", 5, "");
  });
  // The table could not be read: it stays empty, so 5 would take place 1.
  EXPECT_EQ(place, 1);
  EXPECT_EQ(after_place, std::vector<std::string>{main_report(76, 501)});
  EXPECT_EQ(report_lines(run.b), (std::vector<std::string>{main_report(76, 501), main_report(76, 511)}));
  EXPECT_EQ(folder_after_place, run.data_folder());
  EXPECT_EQ(run.folder_after, run.data_folder());
  // Nothing is written in the root or in "DATA" in its place.
  EXPECT_FALSE(fs::exists(run.root / "HS.DAT"));
  EXPECT_FALSE(fs::exists(run.root / "DATA/HS.DAT"));
}

TEST(HighScoreFile, MissingFileIsOneReportPerReading) {
  SaveRun run(std::nullopt);
  float place = -1;
  run.run([&] { place = high_score_place(5); });
  EXPECT_EQ(place, 1);
  EXPECT_EQ(report_lines(run.b), std::vector<std::string>{main_report(53, 502)});
  // Reading never creates the table: a missing file stays missing after being read as empty.
  EXPECT_FALSE(fs::exists(run.hs_path()));
}

TEST(HighScoreFile, WriteProtectedFileKeepsWhatItHeld) {
  SaveRun run(kTable543);
  // As root, chmod binds nobody: the immutable attribute refuses root as well.
  std::string why_not;
  // The lock can be unavailable in some environments, so the test is skipped with the reason
  // instead of failing.
  if (!testing::lock_file(run.hs_path(), why_not)) GTEST_SKIP() << why_not;
  run.run([] { high_score_insert(1, "X", 900, " [ON EASY]"); });
  // Unlocked right after the run, so the read below and later steps on the file are not refused.
  testing::unlock_file(run.hs_path());
  // The open is refused; after Yes the write finds no file 2 open, and the close does nothing.
  EXPECT_EQ(report_lines(run.b), (std::vector<std::string>{main_report(70, 517), main_report(52, 518)}));
  // The refused rewrite kept the old bytes, and no temporary was left behind in "SAVE".
  EXPECT_EQ(run.hs(), kTable543);
  EXPECT_TRUE(run.strays().empty());
  EXPECT_EQ(run.folder_after, run.data_folder());
}

TEST(HighScoreFile, RewriteReplacesTheFileAndKeepsItsPermissions) {
  SaveRun run(kTable543);
  ::chmod(run.hs_path().c_str(), 0640);
  const ino_t inode = inode_of(run.hs_path());
  run.run([] { high_score_insert(3, "X", 350, ""); });
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  EXPECT_EQ(run.hs(), rec("500,400,350", {"A", "B", "X", " [ON EASY]", " [ON MEDIUM]", ""}));
  // A new file took the old one's place in one rename: nothing was cut on the way.
  EXPECT_NE(inode_of(run.hs_path()), inode);
  struct stat st {};
  ASSERT_EQ(::stat(run.hs_path().c_str(), &st), 0);
  // Only the permission bits are compared. The replacing file carries the old one's mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(run.strays().empty());
}

// A game killed while it rewrote the table left its temporary file in "SAVE"; the next
// rewrite removes it.
TEST(HighScoreFile, RewriteRemovesWhatAKilledGameLeftInSave) {
  SaveRun run(kTable543);
  // Named like the rewrite's own temporary file, with the pid of a child process that has already
  // ended, so it stands for a game that is no longer running.
  const std::string leftover = ".HS.DAT." + std::to_string(testing::pid_of_an_ended_child(true)) + ".3.tmp";
  write_file(run.root / ("SAVE/" + leftover), "500,4");
  // The leftover is the only stray before the run, so an empty list afterwards shows that the
  // rewrite removed it.
  EXPECT_EQ(run.strays(), std::vector<std::string>{leftover});
  run.run([] { high_score_insert(3, "X", 350, ""); });
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  EXPECT_EQ(run.hs(), rec("500,400,350", {"A", "B", "X", " [ON EASY]", " [ON MEDIUM]", ""}));
  EXPECT_TRUE(run.strays().empty());
}

// HS.DAT may be a link, to a file or to one not there yet (a synced folder, say): the
// rewrite goes through it, and the link stays as it was.
TEST(HighScoreFile, RewriteWritesThroughALinkAndKeepsIt) {
  struct Case {
    const char* what;
    bool absolute;
    bool there;
    std::vector<std::string> reports;
    std::string after;
  };
  // When the link points to nothing, the read reports once and the table starts empty, so 350 at
  // place 3 is all it holds.
  const std::string fresh = rec("0,0,350", {"", "", "X", "", "", ""});
  const std::vector<Case> cases = {
      {"a link to a file", false, true, {}, rec("500,400,350", {"A", "B", "X", " [ON EASY]", " [ON MEDIUM]", ""})},
      {"a relative link to no file yet", false, false, {main_report(53, 512)}, fresh},
      {"an absolute link to no file yet", true, false, {main_report(53, 512)}, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveRun run(std::nullopt);
    const fs::path synced = run.root / "synced/HS.DAT";
    fs::create_directory(run.root / "synced");
    if (c.there) write_file(synced, kTable543);
    // A relative target is resolved from "SAVE", so "../synced/HS.DAT" reaches the same file as
    // the absolute path.
    const fs::path to = c.absolute ? synced : fs::path("../synced/HS.DAT");
    fs::create_symlink(to, run.hs_path());
    run.run([] { high_score_insert(3, "X", 350, ""); });
    EXPECT_EQ(report_lines(run.b), c.reports);
    std::error_code not_a_link;
    // If HS.DAT had been replaced by a plain file, read_symlink would set not_a_link and return an
    // empty path, failing both checks.
    EXPECT_EQ(fs::read_symlink(run.hs_path(), not_a_link), to);
    EXPECT_FALSE(not_a_link);
    EXPECT_EQ(read_file(synced), c.after);
    EXPECT_TRUE(run.strays().empty());
    // "synced" holds exactly one entry, so no temporary was left beside the link's target.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.root / "synced"), fs::directory_iterator()), 1);
  }
}

// Two players share "SAVE" through its group: each one's rewrite keeps the table's group
// and mode, so the other may still write it.
TEST(HighScoreFile, PlayersOfTheSaveGroupTakeTurnsAtTheTable) {
  std::string why_not;
  // Skipped, with the reason, when the process cannot switch to other users.
  if (!testing::may_act_as_players(why_not)) GTEST_SKIP() << why_not;
  constexpr gid_t kShared = 2000;
  SaveRun run(kTable543);
  // Gives other users access through the root, without which the players could not reach "SAVE".
  ASSERT_EQ(::chmod(run.root.path().c_str(), 0755), 0);
  testing::share_folder(run.root / "SAVE", kShared);
  // The table starts owned by 1002 with the shared group and mode 0664, so player 1001 can write
  // it only through the group.
  testing::set_ownership(run.hs_path(), {1002, kShared, 0664});
  struct Turn {
    testing::Player player;
    float place;
    float score;
    const char* name;
    std::string after;
  };
  // After 1001's turn the owner becomes 1001 while the group and mode stay. That is what lets
  // 1002, no longer the owner, write next. Y at place 2 pushes B and its medium label down and
  // drops X.
  const std::vector<Turn> turns = {
      {{1001, 1001, {kShared}}, 3, 350, "X", rec("500,400,350", {"A", "B", "X", " [ON EASY]", " [ON MEDIUM]", ""})},
      {{1002, 1002, {kShared}}, 2, 450, "Y", rec("500,450,400", {"A", "Y", "B", " [ON EASY]", "", " [ON MEDIUM]"})},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.player.uid);
    // The report count is returned from run_as and checked here, outside the body that runs as the
    // player.
    EXPECT_EQ(testing::run_as(t.player, [&] {
                run.run([&] { high_score_insert(t.place, t.name, t.score, ""); });
                return static_cast<int>(run.b.reports.size());
              }),
              0);
    EXPECT_EQ(run.hs(), t.after);
    EXPECT_EQ(testing::ownership_of(run.hs_path()), (testing::Ownership{t.player.uid, kShared, 0664}));
    EXPECT_TRUE(run.strays().empty());
  }
}

// --- the high-score screen --------------------------------------------------------------------

// One text drawn at a cell, as the screen draws it.
struct Piece {
  // Text cells, not pixels: row and column go to locate_cursor.
  int row, column;
  Rgb rgb;
  std::string text;
};

// The picture of `pieces` on a black page, drawn without background fill, in order.
CapturedFrame render(const std::vector<Piece>& pieces) {
  // A separate headless game draws the reference picture, so a whole-frame comparison checks
  // glyphs, colours and positions at once.
  HeadlessBackend b;
  run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    clear_screen();
    // Keep-background mode, so each string's cells are not filled, matching how the table screen
    // is expected to draw.
    set_print_mode(kPrintKeepBackground);
    for (const Piece& p : pieces) {
      set_color(colour(p.rgb));
      locate_cursor(p.row, p.column);
      print_string(p.text, false);
    }
    display_frame();
  });
  // The frame presented by display_frame above.
  return b.frames.back();
}

struct ScreenSeen {
  CapturedFrame table;
  // Stays 0 or 1: the frame watcher takes only the first table frame.
  int frames_at_table = 0;
  bool restarted = false;
  GameVariables after_restart;
  std::string folder_after_restart;
};

// Globals, because screens_to_high_scores is passed as a plain function and cannot capture.
// show_table sets them before each run.
ScreenSeen* g_seen = nullptr;
int g_passes = 0;
std::function<void()> g_before_screen;  // runs right before the screen, in "DATA"

// What game over leaves: the shown page as the drawing page, with play's last picture.
void screens_to_high_scores() {
  // The restart calls this again. The second pass records the game's state and folder, then ends
  // the program, so the screen is not shown a second time.
  if (++g_passes > 1) {
    g_seen->restarted = true;
    g_seen->after_restart = game;
    g_seen->folder_after_restart = current_folder();
    end_program_silently();
  }
  // Sets up the page as play leaves it, with a grey status line. The whole-frame comparison then
  // shows that the table screen cleared it.
  sprite_lib_init();
  set_screen(shown_page, shown_page);
  set_color(colour(kGrey));
  print_at(0, 0, "HEALTH: 0   SCORE: 0");
  set_print_mode(kPrintKeepBackground);
  if (g_before_screen) g_before_screen();
  high_scores();
}

ScreenSeen show_table(SaveRun& run, std::function<void()> before_screen = nullptr,
                      const std::function<void()>& at_table = nullptr) {
  ScreenSeen seen;
  g_before_screen = std::move(before_screen);
  g_seen = &seen;
  g_passes = 0;
  run.b.on_frame = [&](const CapturedFrame& f) {
    // The first frame of the first pass with pixels of that colour in the heading's box is taken
    // as the table.
    if (g_passes == 1 && testing::count_colour(f, 40, 64, 128, 80, 0xFFFFFF00u) > 0 && seen.frames_at_table == 0) {
      seen.table = f;
      seen.frames_at_table = 1;
      if (at_table) at_table();
      // Queues a tap 200 ms after the current time, so the screen's wait for a key ends and the
      // restart follows.
      run.b.tap_at(run.b.now_ms + 200, 57, ' ');
    }
  };
  bool gave_up = false;
  testing::run_guarded(
      run.b,
      [] {
        window_setup();
        // screens_to_high_scores is given as the routine to run from the restart, so both passes
        // go through it.
        run_from_restart(screens_to_high_scores);
      },
      gave_up);
  return seen;
}

constexpr Rgb kPlace1 = kBlue, kPlace2 = kBrightGreen, kPlace3 = kBrightRed;

TEST(HighScoreScreen, ShowsThePlacesAndLeavesTheFileAlone) {
  const Piece heading{5, 6, kYellow, "HIGH SCORES"};
  struct Case {
    const char* what;
    std::string file;
    std::vector<Piece> shown;  // after the heading
  };
  // Medium scores are shown 75 lower and hard ones 150 lower: 1309 shows 1234, and 150 shows 0.
  // Names longer than ten bytes are cut to ten plus "...", and a quote ends a name. Positive
  // scores follow the colon by two spaces and -3 by one. A score too long for the row pushes the
  // label onto the next row at column 1.
  const std::vector<Case> cases = {
      {"the empty table",
       kEmptyTable,
       {{6, 6, kPlace1, "< empty >"}, {7, 6, kPlace2, "< empty >"}, {8, 6, kPlace3, "< empty >"}}},
      {"a medium entry shown without its bonus, above a higher easy one",
       rec("1309,1300,0", {"ALICE", "BOB", "", " [ON MEDIUM]", " [ON EASY]", ""}),
       {{6, 6, kPlace1, "ALICE:  1234  [ON MEDIUM]"},
        {7, 6, kPlace2, "BOB:  1300  [ON EASY]"},
        {8, 6, kPlace3, "< empty >"}}},
      {"a hard game of 0 points, an empty name",
       rec("150,0,0", {"", "", "", " [ON HARD]", "", ""}),
       {{6, 6, kPlace1, ":  0  [ON HARD]"}, {7, 6, kPlace2, "< empty >"}, {8, 6, kPlace3, "< empty >"}}},
      {"ten bytes shown whole, eleven cut",
       rec("30,20,10", {"ABCDEFGHIJ", "ABCDEFGHIJK", "AB\"CD", "", " [ON EASY]", ""}),
       {{6, 6, kPlace1, "ABCDEFGHIJ:  30 "},
        {7, 6, kPlace2, "ABCDEFGHIJ...:  20  [ON EASY]"},
        {8, 6, kPlace3, "AB:  10 "}}},
      {"a long score pushes the label onto the next row",
       rec("1.234568E+07,0,0", {"ABCDEFGHIJKLMNOP", "", "", " [ON EASY]", "", ""}),
       {{6, 6, kPlace1, "ABCDEFGHIJ...:  1.234568E+07 "},
        {7, 1, kPlace1, " [ON EASY]"},
        {7, 6, kPlace2, "< empty >"},
        {8, 6, kPlace3, "< empty >"}}},
      {"a negative score", rec("-3,0,0", {"N", "", "", "", "", ""}),
       {{6, 6, kPlace1, "N: -3 "}, {7, 6, kPlace2, "< empty >"}, {8, 6, kPlace3, "< empty >"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveRun run(c.file);
    const ino_t inode = inode_of(run.hs_path());
    ScreenSeen seen = show_table(run);
    EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
    ASSERT_EQ(seen.frames_at_table, 1);
    std::vector<Piece> all = {heading};
    all.insert(all.end(), c.shown.begin(), c.shown.end());
    const CapturedFrame want = render(all);
    // The whole page: play's status line is gone, nothing but the table shows.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) differing += seen.table.pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Showing the table leaves both the bytes and the inode unchanged.
    EXPECT_EQ(run.hs(), c.file);
    EXPECT_EQ(inode_of(run.hs_path()), inode);
    EXPECT_TRUE(seen.restarted);
  }
}

TEST(HighScoreScreen, AKeyRestartsWithoutTheIntroAndForgetsTheTable) {
  SaveRun run(kTable543);
  ScreenSeen seen = show_table(run);
  EXPECT_TRUE(run.b.reports.empty()) << testing::first_report(run.b);
  ASSERT_TRUE(seen.restarted);
  EXPECT_EQ(seen.after_restart.intro_skip_after_game_over, 1.0f);
  EXPECT_EQ(seen.after_restart.intro_skip_after_quit, 0.0f);
  // The restart resets the table shown to a default-constructed one.
  EXPECT_EQ(seen.after_restart.shown_table, HighScoreTable{});
  // The restart went from "SAVE" through the root into "DATA".
  EXPECT_EQ(seen.folder_after_restart, run.data_folder());
}

TEST(HighScoreScreen, MissingSaveFolderShowsAnEmptyTableAfterOneReport) {
  SaveRun run(kTable543);
  const std::string save = run.root / "SAVE";
  const std::string kept = run.root / "SAVE.kept";
  // Gone while the screen reads it, back for the restart's settings.
  ScreenSeen seen = show_table(run, [&] { fs::rename(save, kept); }, [&] { fs::rename(kept, save); });
  ASSERT_EQ(seen.frames_at_table, 1);
  // The single report comes from the screen's read of the missing folder.
  EXPECT_EQ(report_lines(run.b), std::vector<std::string>{main_report(76, 531)});
  const CapturedFrame want = render({{5, 6, kYellow, "HIGH SCORES"},
                                     {6, 6, kPlace1, "< empty >"},
                                     {7, 6, kPlace2, "< empty >"},
                                     {8, 6, kPlace3, "< empty >"}});
  // Only the pixels are compared: the missing folder yields the same picture as the empty table.
  EXPECT_EQ(seen.table.pixels, want.pixels);
  // The restart started from the root, not from the folder above it.
  ASSERT_TRUE(seen.restarted);
  EXPECT_EQ(seen.folder_after_restart, run.data_folder());
}

}  // namespace
}  // namespace kx
