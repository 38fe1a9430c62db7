// The save-data tools on the headless backend, in a temporary game folder, and the copy
// program they start.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/leftovers.h"
#include "tests/support/other_user.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"
#include "tools/copy_program.h"
#include "tools/save_tools.h"

extern char** environ;

namespace kx {
namespace {

const std::string kEmptyTable = "0,0,0,\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  ASSERT_TRUE(f.good()) << path;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void make_folder_at(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::chmod(path.c_str(), 0755);
    for (const std::string& n : list_folder(path)) remove_tree(path + "/" + n);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// The processes this one has started and that have not been reaped yet.
std::vector<pid_t> children_of_this_process() {
  std::vector<pid_t> children;
  const pid_t me = ::getpid();
  for (const std::string& n : list_folder("/proc")) {
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::optional<std::string> stat = read_file("/proc/" + n + "/stat");
    if (!stat) continue;  // it ended meanwhile
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    std::istringstream rest(stat->substr(stat->rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == me) children.push_back(static_cast<pid_t>(std::stol(n)));
  }
  return children;
}

// Every file and folder below `path` with the bytes of each file ("/" for a folder).
std::map<std::string, std::string> snapshot(const std::string& path) {
  std::map<std::string, std::string> tree;
  for (const std::string& n : list_folder(path)) {
    const std::string p = path + "/" + n;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      tree[p] = "/";
      tree.merge(snapshot(p));
    } else {
      tree[p] = read_file(p).value_or("<unreadable>");
    }
  }
  return tree;
}

// An environment variable set for one test and put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A game folder "<tmp>/kx game .../game" with SAVE and tools below it, a home and a data
// folder; the current folder is the tools folder, as the layer makes it at start.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx tools XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    game_ = root_ + "/game";
    save_ = game_ + "/SAVE";
    tools_ = game_ + "/tools";
    home_ = root_ + "/home";
    data_ = root_ + "/data home";
    backup_ = data_ + "/KXSBD";
    for (const std::string& p : {game_, save_, tools_, home_, data_}) make_folder_at(p);
    home_env_.emplace("HOME", home_);
    data_env_.emplace("XDG_DATA_HOME", data_);

    // A stand-in copy program that records its arguments, one file per start.
    bin_ = root_ + "/bin";
    log_ = root_ + "/xcopy log";
    make_folder_at(bin_);
    make_folder_at(log_);
    write_file(bin_ + "/XCOPY",
               "#!/bin/sh\n"
               "rec=\"$KX_XCOPY_LOG/$$\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$rec.part\" && "
               "mv \"$rec.part\" \"$rec.rec\"\n");
    ::chmod((bin_ + "/XCOPY").c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_env_.emplace("PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin"));
    log_env_.emplace("KX_XCOPY_LOG", log_);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(tools_.c_str()), 0);
  }

  void TearDown() override {
    if (!old_cwd_.empty()) (void)::chdir(old_cwd_.c_str());
    // Copies started by a tool may still be writing their records, or not yet be reaped.
    wait_for_records(expected_starts_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!children_of_this_process().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    remove_tree(root_);
  }

  // Runs a tool from its own folder, as the layer starts it; the tool leaves the process
  // in another folder. Every tool ends its program itself.
  int run(HeadlessBackend& b, void (*routine)()) {
    EXPECT_EQ(::chdir(tools_.c_str()), 0);
    return run_headless(b, [routine] { routine(); }, Ending::program_ends);
  }

  // The argument lists of the copies started so far, waiting up to 10 s for `count`.
  std::vector<std::vector<std::string>> wait_for_records(size_t count) {
    std::vector<std::vector<std::string>> records;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      records.clear();
      for (const std::string& n : list_folder(log_)) {
        if (n.size() < 4 || n.substr(n.size() - 4) != ".rec") continue;
        std::vector<std::string> args;
        std::istringstream in(*read_file(log_ + "/" + n));
        for (std::string line; std::getline(in, line);) args.push_back(line);
        records.push_back(args);
      }
      if (records.size() >= count || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::sort(records.begin(), records.end());
    return records;
  }

  std::vector<std::vector<std::string>> copies_started(size_t count) {
    expected_starts_ = 0;
    return wait_for_records(count);
  }

  // A copy the tool started is still this process's child (a zombie at least, until it
  // is reaped) or has ended, and then after writing its record: with neither, none was.
  void expect_no_copy_started() {
    EXPECT_EQ(children_of_this_process(), std::vector<pid_t>{});
    EXPECT_EQ(wait_for_records(0), std::vector<std::vector<std::string>>{});
  }

  // Lays out a game folder with SAVE and tools at `game` and a data folder at `data`,
  // each holding two files of known bytes; the paths may differ from the usual ones.
  void lay_out(const std::string& game, const std::string& data) {
    game_ = game;
    save_ = game + "/SAVE";
    tools_ = game + "/tools";
    data_ = data;
    backup_ = data + "/KXSBD";
    for (const std::string& p : {game_, save_, tools_, data_, backup_}) make_folder_at(p);
    data_env_.reset();
    data_env_.emplace("XDG_DATA_HOME", data_);
    for (const char* n : {"CONFIG.CFG", "HS.DAT"}) {
      write_file(save_ + "/" + n, std::string("in SAVE: ") + n);
      write_file(backup_ + "/" + n, std::string("backed up: ") + n);
    }
  }


  std::string root_, game_, save_, tools_, home_, data_, backup_, bin_, log_, old_cwd_;
  size_t expected_starts_ = 0;
  std::optional<ScopedEnv> home_env_, data_env_, path_env_, log_env_;
};

// --- kxreset -------------------------------------------------------------------------------

TEST_F(ToolsTest, ResetWritesTheEmptyTableOverAnyFileAndTwiceInARow) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"long", "1234,50.5,1.234568E+07,\"ALICE\",\"BOB\",\"\",\" [ON EASY]\",\" [ON HARD]\",\"\"\r\n" +
                   std::string(100000, 'x')},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((save_ + "/HS.DAT").c_str());
    if (c.before) write_file(save_ + "/HS.DAT", *c.before);
    for (int run_number = 1; run_number <= 2; ++run_number) {
      HeadlessBackend b;
      EXPECT_EQ(run(b, reset_high_score_file), 0);
      EXPECT_TRUE(b.reports.empty()) << b.reports[0].text;
      EXPECT_EQ(b.title, "Untitled");
      const auto bytes = read_file(save_ + "/HS.DAT");
      ASSERT_TRUE(bytes) << "run " << run_number;
      EXPECT_EQ(bytes->size(), 25u);
      EXPECT_EQ(*bytes, kEmptyTable) << "run " << run_number;
      EXPECT_EQ(list_folder(save_), std::vector<std::string>{"HS.DAT"}) << "run " << run_number;
    }
  }
  EXPECT_FALSE(exists(game_ + "/HS.DAT"));
}

// The table is replaced whole or not at all: when the disk fills during the writes, the
// old table stays byte for byte, whether the player goes on (Yes) or stops (No), and no
// temporary file is left.
TEST_F(ToolsTest, ResetThatCannotWriteItAllLeavesTheOldTableWhole) {
  const std::string hs = save_ + "/HS.DAT";
  const std::string old = "1234,50.5,1.234568E+07,\"ALICE\",\"BOB\",\"\",\" [ON EASY]\",\" [ON HARD]\",\"\"\r\n";
  struct Case {
    const char* name;
    rlim_t room;  // bytes a file may hold before writes fail
    DialogAnswer answer;
  };
  const std::vector<Case> cases = {
      {"nothing fits, Yes", 0, DialogAnswer::yes},
      {"ten bytes fit, Yes", 10, DialogAnswer::yes},
      {"ten bytes fit, No", 10, DialogAnswer::no},
      {"all but the line end fits, Yes", kEmptyTable.size() - 2, DialogAnswer::yes},
  };
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(hs, old);
    HeadlessBackend b;
    b.answers = {c.answer};
    struct rlimit small = was;
    small.rlim_cur = c.room;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_EQ(run(b, reset_high_score_file), 0);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ASSERT_EQ(b.reports.size(), 1u);
    EXPECT_EQ(b.reports[0].caption, "Unhandled Error #68");
    EXPECT_EQ(b.reports[0].text, "Line: 4 (in main module)\nDevice unavailable\nContinue?");
    EXPECT_EQ(read_file(hs), old);
    EXPECT_EQ(list_folder(save_), std::vector<std::string>{"HS.DAT"});
  }
  std::signal(SIGXFSZ, old_handler);
}

// A new table that cannot take the old one's place is reported at its own line after the
// writes, not lost; the old table stays. Here the rename is refused: a file is mounted over
// HS.DAT, in a mount namespace of the child's own.
TEST_F(ToolsTest, ResetWhoseTableCannotTakeTheOldOnesPlaceReportsLineFive) {
  const std::string hs = save_ + "/HS.DAT";
  const std::string over = root_ + "/mounted over HS.DAT";
  const std::string old = "500,0,0,\"ANN\",\"\",\"\",\" [ON EASY]\",\"\",\"\"\r\n";
  write_file(hs, old);
  write_file(over, old);
  const std::string seen = root_ + "/reports";
  constexpr int kCannotMount = 77;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(over.c_str(), hs.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(kCannotMount);
    HeadlessBackend b;
    b.answers = {DialogAnswer::yes};
    run(b, reset_high_score_file);
    std::ofstream out(seen);
    for (const ErrorReport& r : b.reports) out << r.caption << "\n" << r.text << "\n";
    out.close();
    ::_exit(out.good() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "this machine does not let the test mount a file";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(seen), "Unhandled Error #68\nLine: 5 (in main module)\nDevice unavailable\nContinue?\n");
  EXPECT_EQ(read_file(hs), old);
  EXPECT_EQ(read_file(over), old);
  EXPECT_EQ(list_folder(save_), std::vector<std::string>{"HS.DAT"});
}

// HS.DAT may be a link, to a file or to one not there yet (a synced folder, say): the
// empty table goes through it, and the link stays as it was.
TEST_F(ToolsTest, ResetWritesThroughALinkAndKeepsIt) {
  const std::string hs = save_ + "/HS.DAT";
  const std::string synced = root_ + "/synced";
  make_folder_at(synced);
  struct Case {
    const char* what;
    std::string to;
    bool there;
  };
  const std::vector<Case> cases = {
      {"a link to a file", "../../synced/HS.DAT", true},
      {"a relative link to no file yet", "../../synced/HS.DAT", false},
      {"an absolute link to no file yet", synced + "/HS.DAT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(hs.c_str());
    ::unlink((synced + "/HS.DAT").c_str());
    if (c.there) write_file(synced + "/HS.DAT", "500,0,0,\"ANN\",\"\",\"\",\" [ON EASY]\",\"\",\"\"\r\n");
    ASSERT_EQ(::symlink(c.to.c_str(), hs.c_str()), 0);
    HeadlessBackend b;
    EXPECT_EQ(run(b, reset_high_score_file), 0);
    EXPECT_TRUE(b.reports.empty()) << b.reports[0].text;
    char to[4096];
    const ssize_t n = ::readlink(hs.c_str(), to, sizeof to);
    EXPECT_EQ(std::string(to, n > 0 ? static_cast<size_t>(n) : 0), c.to) << "HS.DAT is no longer that link";
    EXPECT_EQ(read_file(synced + "/HS.DAT"), kEmptyTable);
    EXPECT_EQ(list_folder(save_), std::vector<std::string>{"HS.DAT"});
    EXPECT_EQ(list_folder(synced), std::vector<std::string>{"HS.DAT"});
  }
}

// Two players share SAVE through its group: a reset by one keeps the table's group and
// mode, so the other may still reset it.
TEST_F(ToolsTest, PlayersOfTheSaveGroupTakeTurnsAtResetting) {
  std::string why_not;
  if (!testing::may_act_as_players(why_not)) GTEST_SKIP() << why_not;
  constexpr gid_t kShared = 2000;
  const std::string hs = save_ + "/HS.DAT";
  for (const std::string& folder : {root_, game_, tools_}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  testing::share_folder(save_, kShared);
  write_file(hs, "old table");
  testing::set_ownership(hs, {1002, kShared, 0664});
  for (const uid_t player : {1001, 1002}) {
    SCOPED_TRACE(player);
    write_file(hs, "old table");
    EXPECT_EQ(testing::run_as({player, player, {kShared}}, [&] {
                HeadlessBackend b;
                run(b, reset_high_score_file);
                return static_cast<int>(b.reports.size());
              }),
              0);
    EXPECT_EQ(read_file(hs), kEmptyTable);
    EXPECT_EQ(testing::ownership_of(hs), (testing::Ownership{player, kShared, 0664}));
    EXPECT_EQ(list_folder(save_), std::vector<std::string>{"HS.DAT"});
  }
}

// No ends with exit 0 and writes nothing; so does Yes, as in the other two tools: the
// table is not written into the folder that is then current, nor anywhere else.
TEST_F(ToolsTest, ResetWithoutSaveReportsLineTwoAndEndsWithEitherAnswer) {
  remove_tree(save_);
  write_file(game_ + "/HS.DAT", "other HS.DAT");  // where the table would go after Yes
  const auto before = snapshot(root_);
  for (const DialogAnswer answer : {DialogAnswer::no, DialogAnswer::yes}) {
    SCOPED_TRACE(answer == DialogAnswer::yes ? "yes" : "no");
    HeadlessBackend b;
    b.answers = {answer};
    EXPECT_EQ(run(b, reset_high_score_file), 0);
    ASSERT_EQ(b.reports.size(), 1u);
    EXPECT_EQ(b.reports[0].caption, "Unhandled Error #76");
    EXPECT_EQ(b.reports[0].text, "Line: 2 (in main module)\nPath not found\nContinue?");
    EXPECT_EQ(snapshot(root_), before);
  }
}

TEST_F(ToolsTest, ResetThatMayNotWriteFailsAtLineThreeThenFourWithBadFileNumber) {
  const std::string hs = save_ + "/HS.DAT";
  const std::string scores = "500,0,0,\"ANN\",\"\",\"\",\" [ON EASY]\",\"\",\"\"\r\n";
  struct Case {
    const char* name;
    bool folder;  // a folder named HS.DAT, else a file that refuses writes
  };
  for (const Case& c : {Case{"folder", true}, Case{"locked file", false}}) {
    SCOPED_TRACE(c.name);
    remove_tree(hs);
    if (c.folder) {
      make_folder_at(hs);
    } else {
      write_file(hs, scores);
      std::string why_not;
      if (!testing::lock_file(hs, why_not)) GTEST_SKIP() << why_not;
    }
    HeadlessBackend b;
    b.answers = {DialogAnswer::yes, DialogAnswer::yes};
    EXPECT_EQ(run(b, reset_high_score_file), 0);
    if (!c.folder) testing::unlock_file(hs);
    ASSERT_EQ(b.reports.size(), 2u);
    EXPECT_EQ(b.reports[0].caption, "Unhandled Error #70");
    EXPECT_EQ(b.reports[0].text, "Line: 3 (in main module)\nPermission denied\nContinue?");
    EXPECT_EQ(b.reports[1].caption, "Unhandled Error #52");
    EXPECT_EQ(b.reports[1].text, "Line: 4 (in main module)\nBad file name or number\nContinue?");
    if (!c.folder) {
      EXPECT_EQ(read_file(hs), scores);
    }
  }
}

// What kxreset writes reads back, by the high-score file's reading rule, as three empty
// places, with nothing left over and no error.
TEST_F(ToolsTest, TheResetTableReadsBackAsThreeEmptyPlaces) {
  write_file(save_ + "/HS.DAT", "1234,50.5,1.234568E+07,\"ALICE\",\"BOB\",\"\",\" [ON EASY]\",\"\",\"\"\r\n");
  HeadlessBackend b;
  ASSERT_EQ(run(b, reset_high_score_file), 0);
  std::vector<float> scores(3, -1);
  std::vector<std::string> texts(6, "unread");
  int records = 0;
  HeadlessBackend reader;
  const std::string save = save_;
  EXPECT_EQ(run_headless(reader, [&] {
              step(1, [&] { change_folder(save); });
              step(2, [&] {
                open_file("HS.DAT", kFileInput, 1);
                while (!file_at_end(1) && !error_pending()) {
                  for (float& s : scores) s = file_input_number(1);
                  for (std::string& t : texts) t = file_input_string(1);
                  ++records;
                }
                close_file(1);
              });
            }),
            0);
  EXPECT_TRUE(reader.reports.empty()) << reader.reports[0].text;
  EXPECT_EQ(records, 1);
  EXPECT_EQ(scores, std::vector<float>(3, 0.0f));
  EXPECT_EQ(texts, std::vector<std::string>(6, ""));
}

// --- command lines -------------------------------------------------------------------------

TEST(CopyCommand, NinePiecesByteForByte) {
  struct Case {
    const char* source;
    const char* file;
    const char* destination;
    const char* line;
  };
  const Case cases[] = {
      {"D:\\Game\\SAVE", "\\CONFIG.CFG", "C:\\Users\\u\\AppData\\Roaming\\KXSBD",
       "XCOPY /Y /A \"D:\\Game\\SAVE\\CONFIG.CFG\" \"C:\\Users\\u\\AppData\\Roaming\\KXSBD\""},
      {"C:\\Users\\u\\AppData\\Roaming\\KXSBD", "\\HS.DAT", "D:\\Game\\SAVE",
       "XCOPY /Y /A \"C:\\Users\\u\\AppData\\Roaming\\KXSBD\\HS.DAT\" \"D:\\Game\\SAVE\""},
      {"/home/a b/My Games/kx/SAVE", "\\CONFIG.CFG", "/home/a b/.local/share/KXSBD",
       "XCOPY /Y /A \"/home/a b/My Games/kx/SAVE\\CONFIG.CFG\" \"/home/a b/.local/share/KXSBD\""},
      {"/x  y ", "\\HS.DAT", " /d", "XCOPY /Y /A \"/x  y \\HS.DAT\" \" /d\""},
      {"", "\\HS.DAT", "", "XCOPY /Y /A \"\\HS.DAT\" \"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(build_copy_command(c.source, c.file, c.destination), c.line);
}

// --- kxbackup and kxrestore ----------------------------------------------------------------

TEST_F(ToolsTest, FirstBackupCreatesTheFolderAndStartsBothCopiesWithWholePaths) {
  write_file(save_ + "/CONFIG.CFG", "60,0\r\n");
  write_file(save_ + "/HS.DAT", kEmptyTable);
  HeadlessBackend b;
  EXPECT_EQ(run(b, backup_save_files), 0);
  EXPECT_TRUE(b.reports.empty());
  EXPECT_TRUE(list_folder(backup_).empty());
  const auto starts = copies_started(2);
  const std::vector<std::vector<std::string>> expected = {
      {"/Y", "/A", save_ + "\\CONFIG.CFG", backup_},
      {"/Y", "/A", save_ + "\\HS.DAT", backup_},
  };
  EXPECT_EQ(starts, expected);
  // The save files are only read by the copies.
  EXPECT_EQ(read_file(save_ + "/CONFIG.CFG"), "60,0\r\n");
  EXPECT_EQ(read_file(save_ + "/HS.DAT"), kEmptyTable);
}

TEST_F(ToolsTest, RestoreStartsBothCopiesFromTheBackupFolderIntoSave) {
  make_folder_at(backup_);
  write_file(backup_ + "/CONFIG.CFG", "30,1\r\n");
  write_file(backup_ + "/HS.DAT", kEmptyTable);
  HeadlessBackend b;
  EXPECT_EQ(run(b, restore_save_files), 0);
  EXPECT_TRUE(b.reports.empty());
  const std::vector<std::vector<std::string>> expected = {
      {"/Y", "/A", backup_ + "\\CONFIG.CFG", save_},
      {"/Y", "/A", backup_ + "\\HS.DAT", save_},
  };
  EXPECT_EQ(copies_started(2), expected);
}

// The copies replace the destination's files whole; until then, and when a source is
// missing, the old files stay.
TEST_F(ToolsTest, TheDestinationKeepsItsFilesForTheCopiesToReplace) {
  struct Case {
    const char* name;
    bool backup;  // kxbackup, else kxrestore
    std::vector<std::string> in_source;
  };
  const std::vector<Case> cases = {
      {"backup, both", true, {"CONFIG.CFG", "HS.DAT"}},
      {"backup, no HS.DAT", true, {"CONFIG.CFG"}},
      {"backup, nothing", true, {}},
      {"restore, both", false, {"CONFIG.CFG", "HS.DAT"}},
      {"restore, no CONFIG.CFG", false, {"HS.DAT"}},
      {"restore, nothing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_tree(save_);
    remove_tree(backup_);
    make_folder_at(save_);
    make_folder_at(backup_);
    const std::string source = c.backup ? save_ : backup_;
    const std::string destination = c.backup ? backup_ : save_;
    for (const std::string& n : c.in_source) write_file(source + "/" + n, "new " + n);
    for (const char* n : {"CONFIG.CFG", "HS.DAT"}) write_file(destination + "/" + n, std::string("old ") + n);
    HeadlessBackend b;
    EXPECT_EQ(run(b, c.backup ? backup_save_files : restore_save_files), 0);
    EXPECT_TRUE(b.reports.empty());
    // The stand-in copies nothing, so what is left is what the tool itself left.
    EXPECT_EQ(list_folder(destination), (std::vector<std::string>{"CONFIG.CFG", "HS.DAT"}));
    for (const char* n : {"CONFIG.CFG", "HS.DAT"})
      EXPECT_EQ(read_file(destination + "/" + n), std::string("old ") + n);
    for (const std::string& n : c.in_source) EXPECT_EQ(read_file(source + "/" + n), "new " + n);
  }
  expected_starts_ = 2 * cases.size();
}

TEST_F(ToolsTest, RestoreWithoutABackupCreatesTheFolderAndKeepsSave) {
  write_file(save_ + "/CONFIG.CFG", "60,0\r\n");
  write_file(save_ + "/HS.DAT", kEmptyTable);
  HeadlessBackend b;
  EXPECT_EQ(run(b, restore_save_files), 0);
  EXPECT_TRUE(b.reports.empty());
  EXPECT_TRUE(exists(backup_));
  EXPECT_EQ(read_file(save_ + "/CONFIG.CFG"), "60,0\r\n");
  EXPECT_EQ(read_file(save_ + "/HS.DAT"), kEmptyTable);
  expected_starts_ = 2;
}

TEST_F(ToolsTest, BackupFolderUnderHomeWhenNoXdgDataHome) {
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const std::string share = home_ + "/.local/share";
  make_folder_at(home_ + "/.local");
  make_folder_at(share);
  write_file(save_ + "/HS.DAT", kEmptyTable);
  HeadlessBackend b;
  EXPECT_EQ(run(b, backup_save_files), 0);
  EXPECT_TRUE(b.reports.empty());
  EXPECT_TRUE(exists(share + "/KXSBD"));
  const auto starts = copies_started(2);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1], (std::vector<std::string>{"/Y", "/A", save_ + "\\HS.DAT", share + "/KXSBD"}));
}

// A fresh account: the data folder is made on the way, and the backup folder in it.
TEST_F(ToolsTest, AFreshAccountGetsTheDataFolderAndTheBackupFolderInIt) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "backup" : "restore");
    remove_tree(data_);
    HeadlessBackend b;
    EXPECT_EQ(run(b, backup ? backup_save_files : restore_save_files), 0);
    EXPECT_TRUE(b.reports.empty());
    struct stat st {};
    EXPECT_TRUE(::stat(backup_.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  }
  expected_starts_ = 4;
}

TEST_F(ToolsTest, ADestinationFileThatMayNotBeReplacedReportsFiftyFiveAndTheCopiesStillStart) {
  struct Case {
    const char* name;
    bool backup;
    int line;
  };
  const std::vector<Case> cases = {{"backup", true, 7}, {"restore", false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_tree(save_);
    remove_tree(backup_);
    make_folder_at(save_);
    make_folder_at(backup_);
    const std::string source = c.backup ? save_ : backup_;
    const std::string destination = c.backup ? backup_ : save_;
    for (const char* n : {"CONFIG.CFG", "HS.DAT"}) {
      write_file(source + "/" + n, "new");
      write_file(destination + "/" + n, "old");
    }
    // Both, as a lock without root rights is on the folder and so holds both anyway.
    std::string why_not;
    for (const char* n : {"CONFIG.CFG", "HS.DAT"})
      if (!testing::lock_file(destination + "/" + n, why_not)) GTEST_SKIP() << why_not;
    HeadlessBackend b;
    b.answers = {DialogAnswer::yes, DialogAnswer::yes};
    EXPECT_EQ(run(b, c.backup ? backup_save_files : restore_save_files), 0);
    for (const char* n : {"HS.DAT", "CONFIG.CFG"}) testing::unlock_file(destination + "/" + n);
    ASSERT_EQ(b.reports.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(b.reports[i].caption, "Unhandled Error #55");
      EXPECT_EQ(b.reports[i].text,
                "Line: " + std::to_string(c.line + i) + " (in main module)\nFile already open\nContinue?");
    }
    // Yes goes on; the old files stay.
    EXPECT_EQ(list_folder(destination), (std::vector<std::string>{"CONFIG.CFG", "HS.DAT"}));
    for (const char* n : {"CONFIG.CFG", "HS.DAT"}) EXPECT_EQ(read_file(destination + "/" + n), "old");
  }
  EXPECT_EQ(copies_started(4).size(), 4u);
}

// A folder path that the command line cannot carry as it is stops both copy steps with
// 64 "Bad file name"; nothing is deleted and no copy starts.
TEST_F(ToolsTest, AFolderTheCommandCannotCarryIsRefusedAtBothCopySteps) {
  struct Case {
    const char* name;
    bool backup;
    const char* game;  // folder names below the test's root
    const char* data;
    std::vector<DialogAnswer> answers;
  };
  const std::vector<Case> cases = {
      {"backup, quote in the game folder", true, "my \"game\"", "data", {DialogAnswer::yes, DialogAnswer::yes}},
      {"backup, quote in the data folder", true, "game", "da\"ta", {DialogAnswer::yes, DialogAnswer::yes}},
      {"backup, backslash in the game folder", true, "ga\\me", "data", {DialogAnswer::yes, DialogAnswer::yes}},
      {"restore, quote in the game folder", false, "ga\"me", "data", {DialogAnswer::yes, DialogAnswer::yes}},
      {"restore, quote in the data folder", false, "game", "\"data\"", {DialogAnswer::yes, DialogAnswer::yes}},
      {"restore, backslash in the game folder", false, "ga\\me", "data", {DialogAnswer::yes, DialogAnswer::yes}},
      {"restore, No at the first report", false, "ga\\me", "data", {DialogAnswer::no}},
  };
  const std::string root = root_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string case_root = root + "/" + c.name;
    make_folder_at(case_root);
    lay_out(case_root + "/" + c.game, case_root + "/" + c.data);
    const auto before = snapshot(case_root);
    HeadlessBackend b;
    b.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(run(b, c.backup ? backup_save_files : restore_save_files), 0);
    ASSERT_EQ(b.reports.size(), c.answers.size());
    for (size_t i = 0; i < b.reports.size(); ++i) {
      EXPECT_EQ(b.reports[i].caption, "Unhandled Error #64");
      EXPECT_EQ(b.reports[i].text, "Line: " + std::to_string(9 + i) + " (in main module)\nBad file name\nContinue?");
    }
    expect_no_copy_started();
    EXPECT_EQ(snapshot(case_root), before);
  }
}

// Each failing step reports its own line. After Yes on a failed folder change the tool
// ends: nothing is deleted or copied in the folder that is then current, nor anywhere else.
TEST_F(ToolsTest, FailingStepsReportTheirLinesAndYesOnAFailedFolderChangeEndsTheTool) {
  struct Case {
    const char* name;
    bool backup;
    std::function<void()> arrange;
    std::vector<std::pair<int, int>> reports;  // error number, line; each answered Yes
  };
  const std::string save = save_, data = data_, backup = backup_, game = game_, root = root_;
  const std::vector<Case> cases = {
      {"backup without SAVE", true, [&] { remove_tree(save); }, {{76, 2}}},
      {"restore without SAVE", false, [&] { remove_tree(save); }, {{76, 2}}},
      {"backup, the data folder unreachable", true,
       [&] { ::setenv("XDG_DATA_HOME", (root + "/a file/data").c_str(), 1); }, {{76, 4}}},
      {"restore, the data folder unreachable", false,
       [&] { ::setenv("XDG_DATA_HOME", (root + "/a file/data").c_str(), 1); }, {{76, 6}}},
      // The layer reads a backslash as a separator too, so this folder is not found.
      {"restore, a backslash in the data folder", false, [&] {
         make_folder_at(root + "/da\\ta");
         ::setenv("XDG_DATA_HOME", (root + "/da\\ta").c_str(), 1);
       }, {{76, 6}}},
      {"backup, a file named KXSBD", true, [&] { remove_tree(backup); write_file(backup, "x"); },
       {{75, 5}, {76, 6}}},
      {"restore, a file named KXSBD", false, [&] { remove_tree(backup); write_file(backup, "x"); },
       {{75, 7}, {76, 8}}},
  };
  write_file(root_ + "/a file", "not a folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_tree(game_);
    remove_tree(data_);
    lay_out(game, data);
    c.arrange();
    // Save files of something else where the tool may end up.
    for (const std::string& folder : {game_, data_})
      for (const char* n : {"CONFIG.CFG", "HS.DAT"}) write_file(folder + "/" + n, std::string("other ") + n);
    const auto before = snapshot(root_);
    HeadlessBackend b;
    b.answers.assign(c.reports.size(), DialogAnswer::yes);
    EXPECT_EQ(run(b, c.backup ? backup_save_files : restore_save_files), 0);
    ASSERT_EQ(b.reports.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); ++i) {
      const auto [number, line] = c.reports[i];
      EXPECT_EQ(b.reports[i].caption, "Unhandled Error #" + std::to_string(number));
      EXPECT_EQ(b.reports[i].text.substr(0, b.reports[i].text.find('\n')),
                "Line: " + std::to_string(line) + " (in main module)");
    }
    expect_no_copy_started();
    EXPECT_EQ(snapshot(root_), before);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
}

// --- the copy program ----------------------------------------------------------------------

class CopyProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx copy XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    from_ = root_ + "/from here";
    to_ = root_ + "/to there";
    make_folder_at(from_);
    make_folder_at(to_);
  }
  void TearDown() override { remove_tree(root_); }

  int copy(const std::vector<std::string>& args) {
    err_.str("");
    return run_copy_program(args, err_);
  }

  std::string root_, from_, to_;
  std::ostringstream err_;
};

TEST_F(CopyProgramTest, CopiesTheFileWholeIntoTheFolder) {
  std::string bytes = "60,0\r\n";
  bytes += std::string("\0\x1a\xff", 3);
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  write_file(from_ + "/CONFIG.CFG", bytes);
  ::chmod((from_ + "/CONFIG.CFG").c_str(), 0640);
  EXPECT_EQ(copy({"/Y", "/A", from_ + "/CONFIG.CFG", to_}), kCopyDone) << err_.str();
  EXPECT_EQ(read_file(to_ + "/CONFIG.CFG"), bytes);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat((to_ + "/CONFIG.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640 & ~mask);
  EXPECT_EQ(list_folder(to_), std::vector<std::string>{"CONFIG.CFG"});
  EXPECT_EQ(read_file(from_ + "/CONFIG.CFG"), bytes);
  EXPECT_TRUE(err_.str().empty());
}

TEST_F(CopyProgramTest, ReplacingAndRefusing) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::optional<std::string> existing;
    int code;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"/Y replaces a longer file", {"/Y", "/A"}, std::string(5000, 'o'), kCopyDone, "new"},
      {"/Y replaces an empty file", {"/Y"}, std::string(), kCopyDone, "new"},
      {"lower case /y", {"/y", "/a"}, "old", kCopyDone, "new"},
      {"without /Y an existing file stays", {"/A"}, "old", kCopyNotReplaced, "old"},
      {"without /Y a new file is made", {}, std::nullopt, kCopyDone, "new"},
  };
  write_file(from_ + "/HS.DAT", "new");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((to_ + "/HS.DAT").c_str());
    if (c.existing) write_file(to_ + "/HS.DAT", *c.existing);
    std::vector<std::string> args = c.switches;
    args.push_back(from_ + "/HS.DAT");
    args.push_back(to_);
    EXPECT_EQ(copy(args), c.code) << err_.str();
    EXPECT_EQ(read_file(to_ + "/HS.DAT"), c.result);
    EXPECT_EQ(list_folder(to_), std::vector<std::string>{"HS.DAT"});
    EXPECT_EQ(err_.str().empty(), c.code == kCopyDone) << err_.str();
  }
}

TEST_F(CopyProgramTest, BackslashesSeparateFolders) {
  make_folder_at(from_ + "/sub");
  write_file(from_ + "/sub/HS.DAT", "scores");
  std::string source = from_ + "\\sub\\HS.DAT";
  std::string destination = to_;
  std::replace(destination.begin() + 1, destination.end(), '/', '\\');
  EXPECT_EQ(copy({"/Y", "/A", source, destination}), kCopyDone) << err_.str();
  EXPECT_EQ(read_file(to_ + "/HS.DAT"), "scores");
  // The kxbackup form: a folder without a trailing separator and "\NAME" behind it.
  write_file(from_ + "/CONFIG.CFG", "60,0\r\n");
  EXPECT_EQ(copy({"/Y", "/A", from_ + "\\CONFIG.CFG", to_ + "\\"}), kCopyDone) << err_.str();
  EXPECT_EQ(read_file(to_ + "/CONFIG.CFG"), "60,0\r\n");
  EXPECT_EQ(list_folder(to_), (std::vector<std::string>{"CONFIG.CFG", "HS.DAT"}));
}

TEST_F(CopyProgramTest, FailuresLeaveTheDestinationAsItWas) {
  write_file(from_ + "/HS.DAT", "new");
  write_file(root_ + "/plain file", "x");
  make_folder_at(from_ + "/FOLDER");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;  // part of the message on the error stream
  };
  const std::vector<Case> cases = {
      {"unknown switch", {"/Y", "/Q", from_ + "/HS.DAT", to_}, kCopyBadCommandLine, "/Q"},
      {"missing source", {"/Y", "/A", from_ + "/NONE.DAT", to_}, kCopyNoSource, "NONE.DAT"},
      {"source is a folder", {"/Y", from_ + "/FOLDER", to_}, kCopyNoSource, "FOLDER"},
      {"no destination", {"/Y", from_ + "/HS.DAT"}, kCopyBadCommandLine, "parameters"},
      {"three paths", {"/Y", from_ + "/HS.DAT", to_, to_}, kCopyBadCommandLine, "parameters"},
      {"destination missing", {"/Y", from_ + "/HS.DAT", root_ + "/nowhere"}, kCopyBadCommandLine, "nowhere"},
      {"destination is a file", {"/Y", from_ + "/HS.DAT", root_ + "/plain file"}, kCopyBadCommandLine,
       "plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(to_ + "/HS.DAT", "old");
    EXPECT_EQ(copy(c.args), c.code);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_EQ(read_file(to_ + "/HS.DAT"), "old");
    EXPECT_EQ(list_folder(to_), std::vector<std::string>{"HS.DAT"});
  }
  // A folder in the file's place is never replaced.
  ::unlink((to_ + "/HS.DAT").c_str());
  make_folder_at(to_ + "/HS.DAT");
  EXPECT_EQ(copy({"/Y", from_ + "/HS.DAT", to_}), kCopyWriteFailed);
  EXPECT_EQ(list_folder(to_ + "/HS.DAT"), std::vector<std::string>{});
  EXPECT_EQ(list_folder(to_), std::vector<std::string>{"HS.DAT"});
}

// A source that already is the destination's file stays as it is: same file, same bytes.
TEST_F(CopyProgramTest, ASourceThatIsTheDestinationThroughLinksIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // makes the links, returns the destination folder
  };
  const std::string from = from_, to = to_, root = root_;
  const std::vector<Case> cases = {
      {"the folder itself", [&] { return from; }},
      {"the folder itself, backslashes", [&] {
         std::string f = from;
         std::replace(f.begin() + 1, f.end(), '/', '\\');
         return f;
       }},
      {"a symbolic link to the folder", [&] {
         EXPECT_EQ(::symlink(from.c_str(), (root + "/KXSBD").c_str()), 0);
         return root + "/KXSBD";
       }},
      {"a symbolic link to the file", [&] {
         EXPECT_EQ(::symlink((from + "/HS.DAT").c_str(), (to + "/HS.DAT").c_str()), 0);
         return to;
       }},
      {"a hard link to the file", [&] {
         EXPECT_EQ(::link((from + "/HS.DAT").c_str(), (to + "/HS.DAT").c_str()), 0);
         return to;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_tree(to_);
    ::unlink((root_ + "/KXSBD").c_str());
    make_folder_at(to_);
    write_file(from_ + "/HS.DAT", kEmptyTable);
    struct stat before;
    ASSERT_EQ(::stat((from_ + "/HS.DAT").c_str(), &before), 0);
    const std::string destination = c.arrange();
    const auto tree_before = snapshot(root_);
    EXPECT_EQ(copy({"/Y", "/A", from_ + "\\HS.DAT", destination}), kCopyDone) << err_.str();
    struct stat after;
    ASSERT_EQ(::stat((from_ + "/HS.DAT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(snapshot(root_), tree_before);
    EXPECT_EQ(read_file(from_ + "/HS.DAT"), kEmptyTable);
  }
}

// What killed copies left in the destination folder goes with the next copy into it: only
// regular files named as the copy program names its temporary files, whose writer is gone.
// A file held locked has a live writer, whatever its pid looks like from here.
TEST_F(CopyProgramTest, TheNextCopyRemovesTheTemporaryFilesOfKilledCopies) {
  const testing::EndedWriters ended;
  const std::string& gone = ended.gone;
  const testing::Leftovers leftovers(to_, {
      {".HS.DAT.XCOPY-" + gone + "-0", false, true},
      {".HS.DAT.XCOPY-" + gone + "-2", false, false, true},
      {".CONFIG.CFG.XCOPY-" + ended.zombie + "-4", false, false, true},
      {".CONFIG.CFG.XCOPY-" + gone + "-12", false, true},
      {".a.XCOPY-b.XCOPY-" + gone + "-3", false, true},
      {".HS.DAT.XCOPY-" + ended.zombie + "-0", false, true},
      {".HS.DAT.XCOPY-1-0", false, false},  // pid 1 is always there
      {".HS.DAT.XCOPY-" + std::to_string(::getpid()) + "-0", false, false},
      {"HS.DAT.XCOPY-" + gone + "-0", false, false},
      {".HS.DAT.XCOPY-" + gone + "-", false, false},
      {".HS.DAT.XCOPY-" + gone + "-0x", false, false},
      {".HS.DAT.XCOPY--0", false, false},
      {".XCOPY-" + gone + "-0", false, false},
      {".HS.DAT.xcopy-" + gone + "-0", false, false},
      {".HS.DAT.XCOPY-" + gone + "-1", true, false},
  });
  std::vector<std::string> left = leftovers.kept;
  left.push_back("HS.DAT");
  std::sort(left.begin(), left.end());
  write_file(from_ + "/HS.DAT", "scores");
  EXPECT_EQ(copy({"/Y", "/A", from_ + "\\HS.DAT", to_}), kCopyDone) << err_.str();
  EXPECT_EQ(read_file(to_ + "/HS.DAT"), "scores");
  EXPECT_EQ(list_folder(to_), left);
}

// The temporary file's name is longer than the file's; it is made inside the folder, so a
// final path one byte under the system's limit still works.
TEST_F(CopyProgramTest, ADestinationPathAtTheSystemsLimitWorks) {
  const std::string name = "HS.DAT";
  const size_t final_length = PATH_MAX - 1;
  // Folders of at most 200 characters down to where "<folder>/HS.DAT" is that long.
  std::string folder = to_;
  for (size_t room; (room = final_length - (folder.size() + 1 + name.size())) > 0;) {
    const size_t part = room - 1 <= 200 ? room - 1 : std::min<size_t>(200, room - 3);
    folder += "/" + std::string(part, 'd');
    make_folder_at(folder);
  }
  ASSERT_EQ(folder.size() + 1 + name.size(), final_length);
  write_file(from_ + "/HS.DAT", "new scores");
  write_file(folder + "/" + name, "old");
  EXPECT_EQ(read_file(folder + "/" + name), "old");
  EXPECT_EQ(copy({"/Y", "/A", from_ + "\\HS.DAT", folder}), kCopyDone) << err_.str();
  EXPECT_EQ(read_file(folder + "/" + name), "new scores");
  EXPECT_EQ(list_folder(folder), std::vector<std::string>{name});
}

// The built program itself: exit codes and its messages on stderr.
TEST_F(CopyProgramTest, TheProgramExitsWithItsCode) {
  const std::string program = std::string(KX_BINARY_DIR) + "/tools/XCOPY";
  ASSERT_TRUE(exists(program)) << "build the XCOPY target first";
  write_file(from_ + "/HS.DAT", "scores");
  const std::string err_path = root_ + "/stderr";
  auto run_program = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "XCOPY");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run_program({"/Y", "/A", from_ + "\\HS.DAT", to_}), 0);
  EXPECT_EQ(read_file(to_ + "/HS.DAT"), "scores");
  EXPECT_EQ(read_file(err_path), "");
  EXPECT_EQ(run_program({"/Z", from_ + "\\HS.DAT", to_}), kCopyBadCommandLine);
  EXPECT_NE(read_file(err_path)->find("Invalid switch - /Z"), std::string::npos);
  EXPECT_EQ(run_program({"/A", from_ + "\\HS.DAT", to_}), kCopyNotReplaced);
  EXPECT_EQ(list_folder(to_), std::vector<std::string>{"HS.DAT"});
}

}  // namespace
}  // namespace kx
