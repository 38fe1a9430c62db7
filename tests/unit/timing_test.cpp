// The timer, delays, the frame-rate limiter on the virtual clock, and the random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/screen.h"
#include "platform/timing.h"

namespace kx {
namespace {

// Records every sleep so the waits' slicing can be checked.
class RecordingBackend : public HeadlessBackend {
 public:
  std::vector<double> sleeps;
  double stop_at_ms = -1;  // ask for a stop once the clock reaches this
  void sleep_ms(double ms) override {
    sleeps.push_back(ms);
    HeadlessBackend::sleep_ms(ms);
    if (stop_at_ms >= 0 && now_ms >= stop_at_ms) request_stop();
  }
};

class Timing : public ::testing::Test {
 protected:
  void SetUp() override { install_backend(b_); }
  RecordingBackend b_;
};

// --- timer --------------------------------------------------------------------------------

TEST_F(Timing, TimerCountsWholeStepsOf1Over18Point2Second) {
  for (double s : {0.0, 0.03, 100.0, 100.03, 43200.0, 43200.027, 86399.99}) {
    b_.midnight_offset_s = s;
    const float t = timer_seconds();
    const double steps = static_cast<double>(t) * 18.2;
    EXPECT_NEAR(steps, std::nearbyint(steps), 1e-2) << s;                   // whole steps
    EXPECT_LE(std::fabs(static_cast<double>(t) - s), 0.5 / 18.2 + 1e-2) << s;  // the nearest one
  }
}

TEST_F(Timing, TimerTiesGoToTheEvenStep) {
  int ties = 0;
  for (int k = 0; k < 200; ++k) {
    const double s = (k + 0.5) / 18.2;
    if (s * 18.2 != k + 0.5) continue;  // only exact ties test the rule
    b_.midnight_offset_s = s;
    const int even = k % 2 == 0 ? k : k + 1;
    EXPECT_EQ(timer_seconds(), static_cast<float>(even / 18.2)) << k;
    ++ties;
  }
  EXPECT_GT(ties, 10);
}

// --- delay --------------------------------------------------------------------------------

TEST_F(Timing, DelayWaitsInSlicesOfAtMost9Ms) {
  b_.now_ms = 500;
  delay_seconds(0.1);
  EXPECT_DOUBLE_EQ(b_.now_ms, 600);
  ASSERT_FALSE(b_.sleeps.empty());
  for (double s : b_.sleeps) EXPECT_LE(s, 9.0);
  delay_seconds(0);
  EXPECT_DOUBLE_EQ(b_.now_ms, 600);
}

// While a delay runs, automatic frames come at their period of 32 ms, not at the next
// 9 ms slice after it; with automatic presentation off, a delay presents nothing.
TEST_F(Timing, DelayPresentsAutomaticFramesOnTime) {
  struct Case {
    double seconds;
    bool automatic;
    uint64_t frames;  // the first at once, then one every 32 ms until the end
  };
  const Case cases[] = {{1.0, true, 32}, {0.1, true, 4}, {0.05, true, 2}, {1.0, false, 0}};
  for (const Case& c : cases) {
    RecordingBackend b;
    b.keep_frames = 100;
    install_backend(b);
    if (!c.automatic) {
      display_frame();
      b.frames.clear();
      b.frame_count = 0;
    }
    const double start = b.now_ms;
    delay_seconds(c.seconds);
    EXPECT_DOUBLE_EQ(b.now_ms, start + c.seconds * 1000) << c.seconds;
    EXPECT_EQ(b.frame_count, c.frames) << c.seconds << (c.automatic ? " on" : " off");
    for (size_t i = 0; i < b.frames.size(); ++i)
      EXPECT_DOUBLE_EQ(b.frames[i].at_ms, start + 32.0 * static_cast<double>(i)) << c.seconds;
    for (double s : b.sleeps) EXPECT_LE(s, 9.0);
  }
  install_backend(b_);
}

TEST_F(Timing, DelayOutsideItsRangeIsError5AndDoesNotWait) {
  for (double s : {-0.001, 2147483.648, std::nan("")}) {
    clear_pending_error();
    delay_seconds(s);
    EXPECT_EQ(pending_error(), 5) << s;
  }
  EXPECT_DOUBLE_EQ(b_.now_ms, 0);
}

TEST_F(Timing, ClosingTheWindowEndsADelay) {
  b_.stop_at_ms = 50;
  EXPECT_THROW(delay_seconds(3600), ProgramEnd);
  EXPECT_LT(b_.now_ms, 60);
}

// --- frame-rate limiter -------------------------------------------------------------------

TEST_F(Timing, LimiterFirstCallReturnsAtOnce) {
  b_.now_ms = 1000;
  limit_frame_rate(60);
  EXPECT_DOUBLE_EQ(b_.now_ms, 1000);
  EXPECT_TRUE(b_.sleeps.empty());
}

TEST_F(Timing, LimiterSleeps9MsThenTheExactRest) {
  b_.now_ms = 1000;
  limit_frame_rate(60);
  limit_frame_rate(60);
  const double p = 1000.0 / 60;
  EXPECT_DOUBLE_EQ(b_.now_ms, 1000 + p);
  ASSERT_EQ(b_.sleeps.size(), 2u);
  EXPECT_DOUBLE_EQ(b_.sleeps[0], 9);
  EXPECT_NEAR(b_.sleeps[1], p - 9, 1e-9);
  // Steady loop: each call returns one period after the one before.
  for (int i = 2; i < 10; ++i) {
    limit_frame_rate(60);
    EXPECT_NEAR(b_.now_ms, 1000 + i * p, 1e-6);
  }
}

TEST_F(Timing, LimiterKeepsCadenceUpTo32MsLateAndRestartsBeyond) {
  const double p = 1000.0 / 60;
  struct Case {
    double late_ms;        // time since the last deadline when the loop comes back
    double next_deadline;  // relative to the last deadline
  };
  const std::vector<Case> table = {
      {40, p},          // within p + 32: the deadline moves on by exactly p
      {p + 31.9, p},    // near the edge it still keeps the cadence
      {60, 60},         // beyond: the cadence starts again from now
      {p + 32.5, p + 32.5},
  };
  for (const auto& c : table) {
    RecordingBackend b;
    install_backend(b);
    b.now_ms = 1000;
    limit_frame_rate(60);  // deadline 1000
    b.now_ms = 1000 + c.late_ms;
    limit_frame_rate(60);
    EXPECT_DOUBLE_EQ(b.now_ms, 1000 + c.late_ms) << "a late loop does not wait";
    // The next call returns one period after the new deadline (or at once, if passed).
    limit_frame_rate(60);
    const double expect = std::max(1000 + c.next_deadline + p, 1000 + c.late_ms);
    EXPECT_NEAR(b.now_ms, expect, 1e-9) << c.late_ms;
  }
  install_backend(b_);
}

TEST_F(Timing, LimiterStartsAgainWhenTheClockGoesBack) {
  b_.now_ms = 5000;
  limit_frame_rate(60);
  b_.now_ms = 100;
  limit_frame_rate(60);
  EXPECT_DOUBLE_EQ(b_.now_ms, 100);
  EXPECT_TRUE(b_.sleeps.empty());
  limit_frame_rate(60);
  EXPECT_NEAR(b_.now_ms, 100 + 1000.0 / 60, 1e-9);
}

TEST_F(Timing, LimiterRateErrors) {
  struct Case {
    double rate;
    int error;
  };
  const std::vector<Case> table = {
      {0, 5}, {-60, 5}, {std::nan(""), 5}, {0.0166, 5}, {1.0 / 60, 0}, {1000, 0}};
  for (const auto& c : table) {
    RecordingBackend b;
    install_backend(b);
    limit_frame_rate(c.rate);
    limit_frame_rate(c.rate);
    EXPECT_EQ(pending_error(), c.error) << c.rate;
  }
  install_backend(b_);
}

TEST_F(Timing, ClosingTheWindowEndsTheLimiterWait) {
  limit_frame_rate(0.5);  // a two-second period
  b_.stop_at_ms = 30;
  EXPECT_THROW(limit_frame_rate(0.5), ProgramEnd);
  EXPECT_LT(b_.now_ms, 40);
}

TEST_F(Timing, TimingIsInertWhileAnErrorIsPending) {
  b_.midnight_offset_s = 1000;
  limit_frame_rate(60);
  raise_runtime_error(53);
  limit_frame_rate(60);
  delay_seconds(1);
  delay_seconds(-1);
  EXPECT_EQ(timer_seconds(), 0.0f);
  EXPECT_DOUBLE_EQ(b_.now_ms, 0);
  EXPECT_EQ(pending_error(), 53);
}

// --- random numbers -----------------------------------------------------------------------

TEST_F(Timing, RandomSequenceFromTheStartState) {
  // 327680 at start, then state * 16598013 + 12820163 in 24 bits.
  const std::vector<uint32_t> states = {11837123, 8949370, 9722709};
  for (uint32_t s : states) EXPECT_EQ(random_number(), static_cast<float>(s) / 16777216.0f);
}

TEST_F(Timing, RandomSequenceAfterSeedingFromTheTimer) {
  // 43200.0 has 0x40E51800 as its upper word: u = (t ^ t >> 16) & 0xFFFF = 22757.
  const std::vector<uint32_t> states = {9236419, 8625018, 1520725};
  for (int round = 0; round < 2; ++round) {
    random_number();
    seed_random(43200.0);
    for (uint32_t s : states) EXPECT_EQ(random_number(), static_cast<float>(s) / 16777216.0f);
  }
}

TEST_F(Timing, RandomValuesAreMultiplesOf2ToTheMinus24AndNeverOne) {
  seed_random(12345.678);
  float highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const float v = random_number();
    const double scaled = static_cast<double>(v) * 16777216.0;
    if (scaled != std::floor(scaled) || v < 0 || v >= 1) FAIL() << v;
    highest = std::max(highest, v);
  }
  EXPECT_GT(highest, 0.999f);  // values reach the top of the range without touching 1
}

TEST_F(Timing, RandomIsInertWhileAnErrorIsPendingAndResetsWithANewProgram) {
  raise_runtime_error(5);
  EXPECT_EQ(random_number(), 0.0f);
  seed_random(99.0);
  clear_pending_error();
  EXPECT_EQ(random_number(), 11837123 / 16777216.0f);  // neither seeded nor advanced
  random_number();
  HeadlessBackend fresh;
  install_backend(fresh);
  EXPECT_EQ(random_number(), 11837123 / 16777216.0f);
  install_backend(b_);
}

}  // namespace
}  // namespace kx
