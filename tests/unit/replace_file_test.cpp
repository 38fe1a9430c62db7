// A file opened for replacement keeps what it held until its close, and then changes whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/files.h"
#include "tests/support/leftovers.h"
#include "tests/support/other_user.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const std::string kOld = "old table\r\n";
const std::string kNew = "500,400,300,\"A\",\"B\",\"C\",\"\",\"\",\"\"";

// The files of the folder but `keep`.
std::vector<std::string> others(const std::string& folder, const std::string& keep) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != keep) out.push_back(e.path().filename().string());
  return out;
}

struct Outcome {
  std::vector<int> errors;  // the pending error after each call, in order
  std::string content;
  bool stray = false;  // a temporary file was left behind
};

// Runs `calls` on a fresh program over "T.DAT" in a temporary folder holding `old`.
Outcome replace(const std::optional<std::string>& old, const std::vector<std::function<void()>>& calls,
                Ending ending = Ending::routine_returns) {
  testing::TempFolder dir;
  if (old) write_file(dir / "T.DAT", *old);
  HeadlessBackend b;
  Outcome o;
  run_headless(b, [&] {
    for (const auto& call : calls) {
      call();
      o.errors.push_back(pending_error());
      clear_pending_error();
    }
  }, ending);
  o.content = read_file(dir / "T.DAT");
  o.stray = !others(dir.path(), "T.DAT").empty();
  return o;
}

const auto open_t = [] { open_file_replacing("T.DAT", 2); };
const auto write_t = [] { file_print(2, kNew, true); };
const auto close_t = [] { close_file(2); };

TEST(ReplaceFile, ChangesWholeAtTheCloseOnly) {
  std::string between;
  const auto look = [&] { between = read_file("T.DAT"); };
  struct Case {
    const char* what;
    std::optional<std::string> old;
    std::vector<std::function<void()>> calls;
    std::vector<int> errors;
    std::string content;
    std::string between;
    Ending ending = Ending::routine_returns;
  };
  const std::vector<Case> cases = {
      {"an existing file", kOld, {open_t, write_t, look, close_t}, {0, 0, 0, 0}, kNew + "\r\n", kOld},
      {"no file yet", std::nullopt, {open_t, write_t, look, close_t}, {0, 0, 0, 0}, kNew + "\r\n", ""},
      {"closed with every other file", kOld, {open_t, write_t, [] { close_file(); }}, {0, 0, 0}, kNew + "\r\n", ""},
      {"the program ends before the close", kOld, {open_t, write_t, [] { end_program_silently(); }}, {0, 0},
       kOld, "", Ending::program_ends},
      {"nothing written", kOld, {open_t, close_t}, {0, 0}, "", ""},
      {"another folder current at the close", kOld, {open_t, write_t, [] { change_folder(".."); }, close_t},
       {0, 0, 0, 0}, kNew + "\r\n", ""},
      {"no file yet, another folder current at the close", std::nullopt,
       {open_t, write_t, [] { change_folder(".."); }, close_t}, {0, 0, 0, 0}, kNew + "\r\n", ""},
      {"a number in use", kOld, {open_t, open_t, write_t, close_t}, {0, 55, 0, 0}, kNew + "\r\n", ""},
      {"file number 0", kOld, {[] { open_file_replacing("T.DAT", 0); }, write_t}, {52, 52}, kOld, ""},
      {"an empty name", kOld, {[] { open_file_replacing("", 2); }}, {64}, kOld, ""},
      {"a folder that is not there", kOld, {[] { open_file_replacing("NONE/T.DAT", 2); }}, {76}, kOld, ""},
      {"a folder in the file's place", std::nullopt,
       {[] { fs::create_directory("T.DAT"); }, open_t, [] { fs::remove("T.DAT"); }}, {0, 70, 0}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    between.clear();
    const Outcome o = replace(c.old, c.calls, c.ending);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_EQ(o.content, c.content);
    EXPECT_EQ(between, c.between);
    EXPECT_FALSE(o.stray);
  }
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFile) {
  // The disk "fills" after as many bytes as the old file holds: writes past that fail.
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  small.rlim_cur = kOld.size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome o = replace(kOld, {open_t, write_t, close_t});
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(o.errors, (std::vector<int>{0, 68, 0}));
  EXPECT_EQ(o.content, kOld);
  EXPECT_FALSE(o.stray);
}

TEST(ReplaceFile, AWriteProtectedFileIsRefusedAtTheOpen) {
  testing::TempFolder dir;
  write_file(dir / "T.DAT", kOld);
  std::string why_not;
  if (!testing::lock_file(dir / "T.DAT", why_not)) GTEST_SKIP() << why_not;
  HeadlessBackend b;
  std::vector<int> errors;
  run_headless(b, [&] {
    for (const std::function<void()>& call : std::vector<std::function<void()>>{open_t, write_t, close_t}) {
      call();
      errors.push_back(pending_error());
      clear_pending_error();
    }
  });
  testing::unlock_file(dir / "T.DAT");
  EXPECT_EQ(errors, (std::vector<int>{70, 52, 0}));
  EXPECT_EQ(read_file(dir / "T.DAT"), kOld);
  EXPECT_TRUE(others(dir.path(), "T.DAT").empty());
}

TEST(ReplaceFile, KeepsPermissionsAndLinks) {
  testing::TempFolder dir;
  fs::create_directory(dir / "real");
  write_file(dir / "real/T.DAT", kOld);
  ::chmod((dir / "real/T.DAT").c_str(), 0604);
  fs::create_symlink("real/T.DAT", dir / "T.DAT");
  HeadlessBackend b;
  run_headless(b, [&] {
    open_t();
    write_t();
    close_t();
  });
  EXPECT_TRUE(fs::is_symlink(dir / "T.DAT"));
  EXPECT_EQ(read_file(dir / "real/T.DAT"), kNew + "\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "real/T.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_TRUE(others(dir / "real", "T.DAT").empty());
}

// Opens, writes and closes "T.DAT" as a fresh program; the first error, or 0.
int replace_t() {
  HeadlessBackend b;
  int error = 0;
  run_headless(b, [&] {
    for (const std::function<void()>& call : std::vector<std::function<void()>>{open_t, write_t, close_t}) {
      call();
      if (error == 0) error = pending_error();
      clear_pending_error();
    }
  });
  return error;
}

// Every name below `folder`, links not followed, as paths from it.
std::set<std::string> tree(const std::string& folder, const std::string& from = "") {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = from + e.path().filename().string();
    names.insert(name);
    if (fs::is_directory(e.symlink_status())) names.merge(tree(e.path().string(), name + "/"));
  }
  return names;
}

// A link is written through, whether its file is there yet or not: the link stays, and the
// file it leads to is created or replaced whole, its temporary file beside it.
TEST(ReplaceFile, WritesThroughLinks) {
  testing::TempFolder elsewhere(false);
  const std::string far = elsewhere / "N.DAT";
  struct Link {
    std::string name;
    std::string to;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::string file;  // where the new bytes land, "" for nowhere to look
    bool existed;      // that file held kOld
    int error;
  };
  const std::vector<Case> cases = {
      {"a file", {}, "T.DAT", true, 0},
      {"a link to a file", {{"T.DAT", "real/T.DAT"}}, "real/T.DAT", true, 0},
      {"a relative link to no file yet", {{"T.DAT", "real/N.DAT"}}, "real/N.DAT", false, 0},
      {"an absolute link to no file yet", {{"T.DAT", far}}, far, false, 0},
      {"links from folder to folder, each relative to its own", {{"T.DAT", "sub/L"}, {"sub/L", "../real/N.DAT"}},
       "real/N.DAT", false, 0},
      {"a link to a device", {{"T.DAT", "/dev/null"}}, "", false, 0},
      {"a link into a folder that is not there", {{"T.DAT", "none/N.DAT"}}, "", false, 76},
      {"a loop of links", {{"T.DAT", "sub/L"}, {"sub/L", "../T.DAT"}}, "", false, 76},
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "sub");
    for (const Link& l : c.links) fs::create_symlink(l.to, l.name);
    if (c.existed) write_file(c.file, kOld);
    EXPECT_EQ(replace_t(), c.error);
    for (const Link& l : c.links) {
      std::error_code not_a_link;
      EXPECT_EQ(fs::read_symlink(l.name, not_a_link).string(), l.to) << l.name;
      EXPECT_FALSE(not_a_link) << l.name;
    }
    std::set<std::string> want = {"T.DAT", "real", "sub"};
    for (const Link& l : c.links) want.insert(l.name);
    if (!c.file.empty()) {
      EXPECT_EQ(read_file(c.file), kNew + "\r\n");
      if (!c.existed) {
        EXPECT_EQ(testing::ownership_of(c.file).mode, 0666 & ~mask);
      }
      if (c.file != far) want.insert(c.file);
    }
    EXPECT_EQ(tree(dir.path()), want);
    EXPECT_EQ(tree(elsewhere.path()), c.file == far ? std::set<std::string>{"N.DAT"} : std::set<std::string>{});
    fs::remove(far);
  }
}

constexpr gid_t kSharedGroup = 2000;
const testing::Player kRoot{0, 0, {}};
const testing::Player kAnn{1001, 1001, {kSharedGroup}};

// Only root may give the new file away; anyone else keeps the old file's group where they
// are in it, and the mode, set-id bits included.
TEST(ReplaceFile, KeepsOwnerGroupAndModeAsFarAsTheWriterMay) {
  std::string why_not;
  if (!testing::may_act_as_players(why_not)) GTEST_SKIP() << why_not;
  const testing::Player outsider{1001, 1001, {}};
  struct Case {
    const char* what;
    testing::Ownership old;
    testing::Player writer;
    testing::Ownership now;
    uid_t folder_owner = 0;
  };
  const std::vector<Case> cases = {
      {"root", {1002, kSharedGroup, 0664}, kRoot, {1002, kSharedGroup, 0664}},
      {"root, set-id bits", {1002, kSharedGroup, 06775}, kRoot, {1002, kSharedGroup, 06775}},
      {"a player of the group", {1002, kSharedGroup, 0664}, kAnn, {1001, kSharedGroup, 0664}},
      {"a player of the group, set-id bits", {1002, kSharedGroup, 06775}, kAnn, {1001, kSharedGroup, 06775}},
      {"a private file of the owner's", {1001, 1001, 0600}, kAnn, {1001, 1001, 0600}},
      // The group bits were the old group's: the owner's own group gets no more than anyone.
      {"an owner out of the file's group", {1001, kSharedGroup, 0664}, outsider, {1001, 1001, 0644}, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    testing::share_folder(dir.path(), kSharedGroup);
    ASSERT_EQ(::chown(dir.path().c_str(), c.folder_owner, kSharedGroup), 0);
    write_file(dir / "T.DAT", kOld);
    testing::set_ownership(dir / "T.DAT", c.old);
    EXPECT_EQ(testing::run_as(c.writer, replace_t), 0);
    EXPECT_EQ(read_file(dir / "T.DAT"), kNew + "\r\n");
    EXPECT_EQ(testing::ownership_of(dir / "T.DAT"), c.now);
    EXPECT_TRUE(others(dir.path(), "T.DAT").empty());
  }
}

// The new file takes the old one's mode only at the close: until then nobody else may open
// it, whatever the umask, or a reader could keep it open and read the bytes written later.
TEST(ReplaceFile, TheNewFileIsPrivateUntilTheClose) {
  testing::TempFolder dir;
  write_file(dir / "T.DAT", kOld);
  ::chmod((dir / "T.DAT").c_str(), 0640);
  const mode_t mask = ::umask(0);
  mode_t while_written = 0;
  HeadlessBackend b;
  run_headless(b, [&] {
    open_t();
    write_t();
    const std::vector<std::string> temporary = others(dir.path(), "T.DAT");
    ASSERT_EQ(temporary.size(), 1u);
    while_written = testing::ownership_of(dir / temporary[0]).mode;
    close_t();
  });
  ::umask(mask);
  EXPECT_EQ(while_written, 0600u);
  EXPECT_EQ(testing::ownership_of(dir / "T.DAT").mode, 0640u);
  EXPECT_EQ(read_file(dir / "T.DAT"), kNew + "\r\n");
}

// The temporary file is locked from the open to the close, so that another writer's
// clean-up leaves it alone even where this process looks gone.
TEST(ReplaceFile, TheTemporaryFileIsLockedWhileItIsWritten) {
  testing::TempFolder dir;
  write_file(dir / "T.DAT", kOld);
  std::vector<std::string> temporary;
  bool locked_after_open = false;
  bool locked_after_write = false;
  HeadlessBackend b;
  run_headless(b, [&] {
    open_t();
    temporary = others(dir.path(), "T.DAT");
    ASSERT_EQ(temporary.size(), 1u);
    locked_after_open = testing::held_locked(dir / temporary[0]);
    write_t();
    locked_after_write = testing::held_locked(dir / temporary[0]);
    close_t();
  });
  EXPECT_TRUE(locked_after_open);
  EXPECT_TRUE(locked_after_write);
  EXPECT_EQ(read_file(dir / "T.DAT"), kNew + "\r\n");
  EXPECT_TRUE(others(dir.path(), "T.DAT").empty());
}

// A writer killed between its open and its close leaves its temporary file; the next
// replacement of the same file removes it.
TEST(ReplaceFile, TheNextReplacementRemovesTheTemporaryFileOfAKilledWriter) {
  testing::TempFolder dir;
  write_file(dir / "T.DAT", kOld);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    HeadlessBackend b;
    run_headless(b, [] {
      open_t();
      write_t();
      ::kill(::getpid(), SIGKILL);
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::vector<std::string> left = others(dir.path(), "T.DAT");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".T.DAT." + std::to_string(writer) + ".") && left[0].ends_with(".tmp"))
      << left[0];
  EXPECT_EQ(read_file(dir / "T.DAT"), kOld);

  HeadlessBackend b;
  run_headless(b, [] {
    open_t();
    write_t();
    close_t();
  });
  EXPECT_TRUE(others(dir.path(), "T.DAT").empty());
  EXPECT_EQ(read_file(dir / "T.DAT"), kNew + "\r\n");
}

// Only regular files of the exact shape ".<file>.<pid>.<n>.tmp" for the file being replaced
// go, and only when their writer has ended: a file held locked has a live writer, whatever
// its pid looks like from here.
TEST(ReplaceFile, RemovesOnlyTheFilesOfEndedWritersOfThisFile) {
  const testing::EndedWriters ended;
  const std::string& gone = ended.gone;
  testing::TempFolder dir;
  write_file(dir / "T.DAT", kOld);
  const testing::Leftovers leftovers(dir.path(), {
      {".T.DAT." + gone + ".0.tmp", false, true},
      {".T.DAT." + gone + ".2.tmp", false, false, true},
      {".T.DAT." + ended.zombie + ".8.tmp", false, false, true},
      {".T.DAT." + gone + ".4294967295.tmp", false, true},
      {".T.DAT." + ended.zombie + ".7.tmp", false, true},
      {".T.DAT.1.0.tmp", false, false},  // pid 1 is always there
      {".T.DAT." + std::to_string(::getpid()) + ".99.tmp", false, false},
      {".U.DAT." + gone + ".0.tmp", false, false},
      {".t.dat." + gone + ".0.tmp", false, false},
      {"T.DAT." + gone + ".0.tmp", false, false},
      {".T.DAT." + gone + ".0.tmp~", false, false},
      {".T.DAT." + gone + ".0.TMP", false, false},
      {".T.DAT." + gone + "..tmp", false, false},
      {".T.DAT." + gone + ".tmp", false, false},
      {".T.DAT.." + gone + ".0.tmp", false, false},
      {".T.DAT." + gone + ".0x.tmp", false, false},
      {".T.DAT.1000000000.0.tmp", false, false},  // no pid has ten digits
      {".T.DAT." + gone + ".1.tmp", true, false},
      {".HS.DAT.XCOPY-" + gone + "-0", false, false},  // the copy program's, not this layer's
  });
  HeadlessBackend b;
  run_headless(b, [] {
    open_t();
    write_t();
    close_t();
    EXPECT_EQ(pending_error(), 0);
  });
  std::vector<std::string> after = others(dir.path(), "T.DAT");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, leftovers.kept);
  EXPECT_EQ(read_file(dir / "T.DAT"), kNew + "\r\n");
}

}  // namespace
}  // namespace kx
