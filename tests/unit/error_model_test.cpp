// The error model: the first error stands, reports at the end of a step, Yes goes on,
// No ends the program, critical errors end it after OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"
#include "tests/support/frames.h"

namespace kx {
namespace {

// The answers queue holds a single yes, and one report uses it up. The second raise in step 7
// leaves error 53 standing, so the caption names 53 and not 76. Step 7 still runs on to push 7,
// because the report only comes when the step ends; after the yes, step 8 runs.
TEST(ErrorModel, FirstErrorStandsAndIsReportedOnceAtTheEndOfTheStep) {
  HeadlessBackend b;
  b.answers = {DialogAnswer::yes};
  std::vector<int> ran;
  int code = run_headless(b, [&] {
    step(7, [&] {
      raise_runtime_error(53);
      raise_runtime_error(76);
      ran.push_back(7);
    });
    step(8, [&] { ran.push_back(8); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ran, (std::vector<int>{7, 8}));
  ASSERT_EQ(b.reports.size(), 1u);
  EXPECT_EQ(b.reports[0].caption, "Unhandled Error #53");
  EXPECT_EQ(b.reports[0].text, "Line: 7 (in main module)\nFile not found\nContinue?");
  EXPECT_FALSE(b.reports[0].critical);
  // Answering yes clears the pending error, so it reads 0 once the run has returned.
  EXPECT_EQ(pending_error(), 0);
}

TEST(ErrorModel, NoEndsTheProgramWithExitCodeZero) {
  HeadlessBackend b;
  b.answers = {DialogAnswer::no};
  bool after = false;
  int code = run_headless(b, [&] {
    // Module::sprlib makes the report name SPRLIB in place of the main module. Answering no ends
    // the program before `after` is set, and the exit code is still 0.
    step(Module::sprlib, 52, [] { raise_runtime_error(9); });
    after = true;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(after);
  ASSERT_EQ(b.reports.size(), 1u);
  EXPECT_EQ(b.reports[0].text, "Line: 52 (in SPRLIB)\nSubscript out of range\nContinue?");
}

TEST(ErrorModel, CriticalErrorsShowOkOnlyAndEnd) {
  // No answer is queued because a critical report offers OK only. Its text holds just the line,
  // with no message and no Continue prompt.
  HeadlessBackend b;
  bool after = false;
  int code = run_headless(b, [&] {
    step(3, [] { raise_runtime_error(305); });
    after = true;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(after);
  ASSERT_EQ(b.reports.size(), 1u);
  EXPECT_EQ(b.reports[0].caption, "Critical Error #305");
  EXPECT_EQ(b.reports[0].text, "Line: 3 (in main module)\n");
  EXPECT_TRUE(b.reports[0].critical);
}

// `<< n` adds the number to a failure message, so a mismatch names its row.
TEST(ErrorModel, MessagesOfEveryNumberedError) {
  const std::vector<std::pair<int, const char*>> table = {
      {5, "Illegal function call"}, {6, "Overflow"},           {9, "Subscript out of range"},
      {52, "Bad file name or number"}, {53, "File not found"}, {54, "Bad file mode"},
      {55, "File already open"},      {62, "Input past end of file"}, {64, "Bad file name"},
      {68, "Device unavailable"},     {70, "Permission denied"}, {75, "Path/File access error"},
      {76, "Path not found"},         {258, "Invalid handle"}};
  for (auto [n, msg] : table) {
    EXPECT_STREQ(error_message(n), msg) << n;
    EXPECT_EQ(error_caption(n), "Unhandled Error #" + std::to_string(n));
  }
  // 300 and 313 read as critical while 314 reads as unhandled again; these three checks pin both
  // edges of the critical range.
  EXPECT_EQ(error_caption(300), "Critical Error #300");
  EXPECT_EQ(error_caption(313), "Critical Error #313");
  EXPECT_EQ(error_caption(314), "Unhandled Error #314");
}

// request_stop only takes effect when the next operation starts. detail::enter is that start and
// ends the program, so reached stays 1 and the stop flag is still set afterwards.
TEST(ErrorModel, StopRequestEndsAtTheNextOperation) {
  HeadlessBackend b;
  int reached = 0;
  int code = run_headless(b, [&] {
    reached = 1;
    request_stop();
    detail::enter();
    reached = 2;
  }, Ending::program_ends);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(reached, 1);
  EXPECT_TRUE(stop_requested());
}

// end_program is no operation that an error makes inert: it closes the files, shows its
// prompt with automatic presentation on, and waits for a key whatever is pending.
TEST(ErrorModel, EndProgramClosesFilesPromptsAndWaitsEvenWithAnErrorPending) {
  testing::TempFolder dir;
  // The /proc/self/fd links hold resolved paths, so the name is built from the canonical folder to
  // let the comparison match.
  const std::string held = std::filesystem::canonical(dir.path()).string() + "/held.txt";
  auto held_open = [&] {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      // The error_code form keeps a descriptor that closes between listing and reading from
      // throwing; it just yields an empty path.
      if (std::filesystem::read_symlink(fd.path(), ec) == held) return true;
    }
    return false;
  };
  // The same program runs once without and once with a pending error, and both must behave alike.
  for (bool error_first : {false, true}) {
    SCOPED_TRACE(error_first);
    HeadlessBackend b;
    // A key tap at 5000 ms of headless time ends the wait; now_ms reaching 5000 proves end_program
    // waited for it.
    b.tap_at(5000, 30, 'a');
    bool open_while_waiting = false;
    int frames_while_waiting = 0;
    b.on_frame = [&](const CapturedFrame& f) {
      // Frames stamped at time 0 or earlier come before the wait. Each later frame counts and
      // checks that held.txt is already closed.
      if (f.at_ms <= 0) return;
      ++frames_while_waiting;
      open_while_waiting |= held_open();
    };
    bool after = false;
    const int code = run_headless(b, [&] {
      set_screen(new_image(320, 200, 32));
      display_frame();  // automatic presentation off: end_program must turn it on
      open_file("held.txt", kFileOutput, 1);
      // With 53 pending, reports stays empty: end_program does not report the pending error.
      if (error_first) raise_runtime_error(53);
      end_program();
      after = true;
    }, Ending::program_ends);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(after);
    EXPECT_TRUE(b.reports.empty());
    EXPECT_GE(b.now_ms, 5000.0);
    EXPECT_FALSE(open_while_waiting);
    // The prompt on the row below the cursor's, in frames shown during the wait.
    ASSERT_GT(frames_while_waiting, 0);
    EXPECT_GT(testing::lit_pixels(b.frames.back(), 0, 16, 200, 32), 50);
  }
}

}  // namespace
}  // namespace kx
