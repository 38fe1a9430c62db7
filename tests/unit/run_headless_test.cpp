// The real-time watchdog of run_headless: it judges whether the program's clock or frames
// move, not how long the program takes.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/timing.h"
#include "tests/support/run_headless.h"

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Short, so that the cases stay cheap; the steps of a moving program are 100 times shorter.
constexpr double kStallS = 0.5;

// Runs `routine` under run_headless and returns the failures that run_headless reported.
std::vector<std::string> failures_of(HeadlessBackend& b, const std::function<void()>& routine, Ending ending) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run_headless(b, routine, ending);
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
  return out;
}

TEST(RunHeadlessWatchdog, AProgramWhoseClockAndFramesStandStillIsStoppedWithWhereItStood) {
  // Each stuck routine ends by itself after 20 s, so a watchdog that never fires fails the
  // case instead of hanging it.
  const auto give_up_at = [] { return Clock::now() + std::chrono::seconds(20); };
  const struct {
    const char* name;
    std::function<void()> stuck;
  } cases[] = {
      {"a real sleep between operations",
       [&] {
         for (const auto end = give_up_at(); Clock::now() < end;) {
           std::this_thread::sleep_for(milliseconds(5));
           timer_seconds();
         }
       }},
      {"a spin that reads the clock",
       [&] {
         for (const auto end = give_up_at(); Clock::now() < end;) timer_seconds();
       }},
      {"a real key wait",
       [] {
         block_for_key_press(0, 20e3);
         timer_seconds();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend b;
    b.stall_limit_s = kStallS;
    const uint32_t pixel = 0;
    const auto start = Clock::now();
    const auto failures = failures_of(b, [&] {
      b.sleep_ms(50);
      b.present(&pixel, 1, 1);
      c.stuck();
    }, Ending::program_ends);
    const double took_s = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(failures.size(), 1u);
    // An operation may present a due frame of its own: the count is not the point here.
    EXPECT_THAT(failures[0],
                ::testing::AllOf(::testing::HasSubstr("the program went astray: neither the clock nor a frame moved "
                                                      "in 0.5 s of real time: at 0.050 s on the virtual clock, after "),
                                 ::testing::HasSubstr(" frames, the last wait a sleep, 0 scripted keys left")));
    EXPECT_GE(took_s, kStallS);
    EXPECT_LT(took_s, 15.0);
  }
}

TEST(RunHeadlessWatchdog, AProgramThatKeepsMovingSlowlyRunsPastTheStallWindow) {
  const struct {
    const char* name;
    std::function<void(HeadlessBackend&)> step;
  } cases[] = {
      {"the clock moves", [](HeadlessBackend& b) { b.sleep_ms(1); }},
      {"the program moves the clock itself", [](HeadlessBackend& b) { b.now_ms += 1; }},
      {"frames come at one moment of the clock",
       [](HeadlessBackend& b) {
         const uint32_t pixel = 0;
         b.present(&pixel, 1, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend b;
    b.stall_limit_s = kStallS;
    const auto failures = failures_of(b, [&] {
      for (const auto end = Clock::now() + std::chrono::duration<double>(2 * kStallS); Clock::now() < end;) {
        std::this_thread::sleep_for(milliseconds(5));
        c.step(b);
        b.monotonic_ms();  // as the core reads it, without an operation's automatic frames
      }
    }, Ending::routine_returns);
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(b.astray, "");
  }
}

}  // namespace
}  // namespace kx
