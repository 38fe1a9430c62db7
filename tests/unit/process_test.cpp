// Starting hidden commands: the line is split into a program and its arguments and the
// program is started directly, never through a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/process.h"
#include "tests/support/temp_folder.h"

namespace kx {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Adds a /bin/sh first line and makes the file executable (0755), so run_hidden_command can start
// the script directly as a program instead of passing it to a shell.
void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// The started program runs on its own: wait (bounded) until it has written its file.
std::optional<std::string> wait_for_file(const std::string& path) {
  // Polls every 10 ms, up to 1000 times (about 10 s), then gives up with nullopt; the scripts
  // write to a .tmp file and rename it, so once the file exists its contents are complete.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return read_file(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Writes one line per argument into argv.out beside the script, atomically.
const char* kArgvScript =
    "out=\"$(dirname \"$0\")/argv.out\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

// Each test gets a fresh headless backend and a copy of argv.sh in a folder whose name holds a
// blank, so a path into it stays one argument only when quoted.
class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    install_backend(b_);
    folder_ = dir_ / "with blank";
    std::filesystem::create_directory(folder_);
    write_script(folder_ + "/argv.sh", kArgvScript);
  }
  HeadlessBackend b_;
  TempFolder dir_;
  std::string folder_;
};

TEST(CommandLineSplit, BlanksOutsideQuotesSeparateAndQuotesGroup) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  // A blank outside quotes separates arguments; a pair of quotes groups text and is dropped; an
  // empty pair still gives an empty argument; an unclosed quote runs to the end; a tab does not
  // separate. For example "\"a b\"c" gives the single argument "a bc".
  const std::vector<Case> table = {
      {"XCOPY /Y /A \"D:\\Game\\SAVE\\HS.DAT\" \"C:\\Users\\u u\\KXSBD\"",
       {"XCOPY", "/Y", "/A", "D:\\Game\\SAVE\\HS.DAT", "C:\\Users\\u u\\KXSBD"}},
      {"  a   b  ", {"a", "b"}},
      {"a\"\"b", {"ab"}},
      {"\"a b\"c", {"a bc"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"\"open quote", {"open quote"}},
      {"tab\tstays", {"tab\tstays"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : table) EXPECT_EQ(detail::split_command_line(c.line), c.args) << c.line;
}

TEST_F(Process, QuotedArgumentsWithBlanksArriveWhole) {
  // The two blanks before c count as one separator, "" arrives as an empty argument, and the
  // backslash in d\e is kept as it stands.
  run_hidden_command("\"" + folder_ + "/argv.sh\" \"a b\"  c \"\" \"d\\e\"");
  const auto out = wait_for_file(folder_ + "/argv.out");
  ASSERT_TRUE(out) << "the program never ran";
  // One line per argument, so the empty argument shows as an empty line.
  EXPECT_EQ(*out, "a b\nc\n\nd\\e\n");
  EXPECT_EQ(pending_error(), 0);
}

TEST_F(Process, NoShellEverSeesTheLine) {
  // If a shell ever saw the line, each tail would create pwned; since the script runs directly, it
  // gets x first and the tail as plain arguments.
  const std::string pwned = dir_ / "pwned";
  const std::vector<std::string> tails = {"; touch " + pwned, "$(touch " + pwned + ")", "`touch " + pwned + "`",
                                          "&& touch " + pwned, "| touch " + pwned};
  for (const auto& tail : tails) {
    std::filesystem::remove(folder_ + "/argv.out");
    run_hidden_command("\"" + folder_ + "/argv.sh\" x " + tail);
    const auto out = wait_for_file(folder_ + "/argv.out");
    ASSERT_TRUE(out) << tail;
    EXPECT_EQ(out->substr(0, 2), "x\n") << tail;  // the rest came as plain arguments
    EXPECT_FALSE(std::filesystem::exists(pwned)) << tail;
  }
  // The first word runs once; ';' and 'echo' reach it as plain file names.
  run_hidden_command("touch " + pwned + " ; echo");
  ASSERT_TRUE(wait_for_file(dir_ / "echo"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / ";"));
  EXPECT_TRUE(std::filesystem::exists(pwned));
}

TEST_F(Process, TheWholeLineIsTriedAsAProgramFirst) {
  // Both scripts exist, so the word written to "which" shows whether the whole line or its first
  // word was run.
  write_script(folder_ + "/two words", "echo whole > \"$(dirname \"$0\")/which\"\n");
  write_script(folder_ + "/two", "echo split > \"$(dirname \"$0\")/which\"\n");
  // Unquoted: as one program name it exists; split, the program would be ".../two".
  run_hidden_command(folder_ + "/two words");
  const auto out = wait_for_file(folder_ + "/which");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "whole\n");
}

TEST_F(Process, HiddenNotWaitedForAndReaped) {
  const std::string d = dir_.path();
  // The script records its pid, waits up to about 10 s for a "go" file, then writes where its
  // three standard streams point.
  write_script(d + "/slow.sh",
               "cd \"$(dirname \"$0\")\"\n"
               "echo $$ > pid.tmp; mv pid.tmp pid\n"
               "i=0; while [ ! -f go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
               "if [ -f go ]; then r=went; else r=timeout; fi\n"
               "echo \"$r $(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\""
               " > out.tmp\n"
               "mv out.tmp out\n");
  run_hidden_command(d + "/slow.sh");
  // The call came back while the program still waits for us.
  EXPECT_FALSE(std::filesystem::exists(d + "/out"));
  write_file(d + "/go", "");
  const auto out = wait_for_file(d + "/out");
  ASSERT_TRUE(out);
  // Standard input, output and error all lead to /dev/null.
  EXPECT_EQ(*out, "went /dev/null /dev/null /dev/null\n");
  const auto pid = wait_for_file(d + "/pid");
  ASSERT_TRUE(pid);
  // Once it has ended nothing is left of it: no zombie.
  const std::string proc = "/proc/" + pid->substr(0, pid->size() - 1);
  bool gone = false;
  // Polls up to 500 times at 10 ms; a child nobody reaped would keep its /proc entry as a zombie.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !std::filesystem::exists(proc);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << proc << " is still there";
}

TEST_F(Process, ProgramsAreLookedForBesideTheExecutableFirstThenOnPath) {
  const std::string name = "kx_process_test_" + std::to_string(::getpid());
  // The folder of the running test binary, found through /proc/self/exe.
  const std::string exe_dir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string path_dir = dir_ / "bin";
  std::filesystem::create_directory(path_dir);
  const std::string marker = dir_ / "which";
  write_script(exe_dir + "/" + name, "echo exe > \"" + marker + "\"\n");
  write_script(path_dir + "/" + name, "echo path > \"" + marker + "\"\n");
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  // PATH begins with a relative entry and an empty one; the copy beside the executable must still
  // win, and once it is removed the copy in path_dir must run.
  setenv("PATH", ("relative/bin::" + path_dir + ":" + saved).c_str(), 1);

  run_hidden_command(name + " arg");
  auto out = wait_for_file(marker);
  // Removed before the assertion, so a failing run leaves nothing beside the test binary.
  std::filesystem::remove(exe_dir + "/" + name);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "exe\n");

  std::filesystem::remove(marker);
  run_hidden_command(name + " arg");
  out = wait_for_file(marker);
  // PATH is restored before the assertion, for the same reason.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "path\n");
}

TEST_F(Process, TheCurrentFolderIsNotSearched) {
  write_script(dir_ / "kx_only_here", "echo ran > \"$(dirname \"$0\")/ran\"\n");
  run_hidden_command("kx_only_here");
  // This command does run; waiting for its output gives the earlier command time to have written
  // "ran", had it been found.
  run_hidden_command("\"" + folder_ + "/argv.sh\" done");  // a program that does run, to sync on
  ASSERT_TRUE(wait_for_file(folder_ + "/argv.out"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
}

TEST_F(Process, AProgramThatCannotStartReportsNothing) {
  // A program that exists nowhere, an empty line and a line holding only an empty argument.
  run_hidden_command("kx-no-such-program-anywhere /Y");
  run_hidden_command("");
  run_hidden_command("\"\"");
  EXPECT_EQ(pending_error(), 0);
  EXPECT_TRUE(b_.reports.empty());
}

}  // namespace
}  // namespace kx
