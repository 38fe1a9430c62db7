// The scan-code queue, the typed-key queue, held keys and key waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/timing.h"

namespace kx {
namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { install_backend(b_); }
  static void press(int scan, int ch = 0) { feed_key_event(KeyEvent{true, scan, ch}); }
  static void release(int scan, int ch = 0) { feed_key_event(KeyEvent{false, scan, ch}); }
  static std::vector<int> read_ports(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(read_port(0x60));
    return out;
  }
  HeadlessBackend b_;
};

// --- the queue on its own -----------------------------------------------------------------

TEST(ScanCodeQueueAlone, StartsWith129AndAnEmptyQueueRepeatsItsHead) {
  ScanCodeQueue q;
  EXPECT_EQ(q.count(), 1);
  EXPECT_EQ(q.pop(), 129);
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.pop(), 129);
  q.push(30);
  q.push(30);
  q.push(158);
  EXPECT_EQ(q.count(), 2);
  EXPECT_EQ(q.pop(), 30);
  EXPECT_EQ(q.pop(), 158);
  EXPECT_EQ(q.pop(), 158);  // the last byte read
}

TEST(ScanCodeQueueAlone, WhenFullTheOldestIsDropped) {
  ScanCodeQueue q;  // holds 129
  for (int i = 0; i < 300; ++i) q.push(static_cast<uint8_t>(1 + i % 2));  // 1, 2, 1, 2, ...
  EXPECT_EQ(q.count(), 256);
  // 301 bytes went in; the 256 newest stay: pushes 44..299, starting with a 1.
  std::vector<int> got;
  for (int i = 0; i < 256; ++i) got.push_back(q.pop());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(got[i], 1 + (44 + i) % 2) << i;
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.pop(), 2);
}

TEST(ScanCodeQueueAlone, ClearResetsOnlyTheCount) {
  ScanCodeQueue q;
  q.push(30);
  EXPECT_EQ(q.pop(), 129);
  q.push(158);
  q.clear();
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.pop(), 30);  // the oldest byte never read
  EXPECT_EQ(q.pop(), 30);
  q.push(57);  // goes where the head is
  EXPECT_EQ(q.pop(), 57);
  EXPECT_EQ(q.pop(), 57);
}

TEST(TypedKeyQueueAlone, HoldsSixteenKeysInOrder) {
  TypedKeyQueue q;
  for (int i = 0; i < 20; ++i) q.push(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(q.count(), 16);
  std::string got;
  for (int i = 0; i < 16; ++i) got += q.pop();
  EXPECT_EQ(got, "abcdefghijklmnop");  // the later keys were dropped
  EXPECT_EQ(q.pop(), "");
  q.push("x");
  q.clear();
  EXPECT_EQ(q.pop(), "");
}

// --- through the operations ---------------------------------------------------------------

TEST_F(Keyboard, ReadPortAnswers129BeforeAnyKey) { EXPECT_EQ(read_ports(3), (std::vector<int>{129, 129, 129})); }

TEST_F(Keyboard, PressAndReleaseAreQueuedOnceEach) {
  press(57, ' ');
  release(57);
  EXPECT_EQ(read_ports(4), (std::vector<int>{129, 57, 185, 185}));
}

TEST_F(Keyboard, AHeldKeyThatRepeatsIsQueuedOnce) {
  press(19, 'r');
  for (int i = 0; i < 10; ++i) press(19, 'r');
  press(57, ' ');
  release(57);
  release(19);
  EXPECT_EQ(read_ports(6), (std::vector<int>{129, 19, 57, 185, 147, 147}));
}

TEST_F(Keyboard, RepeatsStayOutEvenAfterTheQueueWasRead) {
  EXPECT_EQ(read_port(0x60), 129);
  press(57, ' ');
  EXPECT_EQ(read_port(0x60), 57);
  press(57, ' ');  // auto-repeat
  release(57);
  EXPECT_EQ(read_ports(2), (std::vector<int>{185, 185}));
}

TEST_F(Keyboard, ClearKeyBuffersEmptiesTheTypedKeysAndTheScanCount) {
  press(30, 'a');
  press(31, 's');
  clear_key_buffers();
  EXPECT_EQ(read_key(), "");
  EXPECT_EQ(read_port(0x60), 129);  // the oldest byte never read, again and again
  EXPECT_EQ(read_port(0x60), 129);
  EXPECT_EQ(key_down('a'), -1);  // held keys stay held
}

TEST_F(Keyboard, ReadPortRangeAndOtherPorts) {
  struct Case {
    int32_t port;
    int32_t result;
    int error;
  };
  press(28, '\r');
  const std::vector<Case> table = {
      {65536, 0, 6},   {-65537, 0, 6},  {0x60, 129, 0},       {0x60 - 65536, 28, 0},
      {0x61, 255, 0},  {-65536, 255, 0}, {65535, 255, 0},
  };
  for (const auto& c : table) {
    clear_pending_error();
    EXPECT_EQ(read_port(c.port), c.result) << c.port;
    EXPECT_EQ(pending_error(), c.error) << c.port;
  }
}

TEST_F(Keyboard, TypedKeysCarryTheCharacterOrZeroAndTheScanCode) {
  press(30, 'a');
  press(30, 'a');  // repeats are presses too
  release(30);
  press(72);  // Up: no character
  release(72);
  press(28, '\r');
  EXPECT_EQ(read_key(), "a");
  EXPECT_EQ(read_key(), "a");
  EXPECT_EQ(read_key(), std::string("\0\x48", 2));
  EXPECT_EQ(read_key(), "\r");
  EXPECT_EQ(read_key(), "");
}

// Scenarios type text: each character comes with the scan code of its US key, as the
// window's keys do (punctuation included).
TEST_F(Keyboard, TypedTextCarriesTheScanCodeOfEachKey) {
  struct Case {
    char c;
    int scan;
  };
  const Case cases[] = {{'a', 30}, {'Z', 44},  {'7', 8},  {'-', 12}, {'.', 52},  {'[', 26},
                        {'{', 26}, {'/', 53},  {';', 39}, {'`', 41}, {'\\', 43}, {' ', 57},
                        {'\r', 28}, {'\b', 14}, {27, 1}};
  for (const Case& k : cases) {
    HeadlessBackend b;
    install_backend(b);
    b.type_at(0, std::string(1, k.c));
    b.sleep_ms(5);
    EXPECT_EQ(read_port(0x60), 129);
    EXPECT_EQ(read_port(0x60), k.scan) << "char " << int(k.c);
    EXPECT_EQ(read_port(0x60), k.scan + 128) << "char " << int(k.c);
    EXPECT_EQ(read_key(), std::string(1, k.c));
  }
  install_backend(b_);
}

TEST_F(Keyboard, ReadKeyGivesUpTheTimeSliceAndIsInertWhileAnErrorIsPending) {
  press(30, 'a');
  const double before = b_.now_ms;
  raise_runtime_error(53);
  EXPECT_EQ(read_key(), "");
  clear_pending_error();
  EXPECT_EQ(read_key(), "a");
  EXPECT_GT(b_.now_ms, before);
}

TEST_F(Keyboard, KeyDownByCharacterOrScanTimes256) {
  press(72);
  press(30, 'a');
  EXPECT_EQ(key_down(kKeyUp), -1);
  EXPECT_EQ(key_down('a'), -1);
  EXPECT_EQ(key_down(kKeyDown), 0);
  EXPECT_EQ(key_down(30 * 256), 0);  // a key with a character is named by it
  // Shift went down while 'a' was held: the release carries another character but
  // clears what the press set.
  release(30, 'A');
  release(72);
  EXPECT_EQ(key_down('a'), 0);
  EXPECT_EQ(key_down(kKeyUp), 0);
  EXPECT_EQ(key_down(70000), 0);
}

TEST_F(Keyboard, ARepeatWithAnotherCharacterMovesTheHeldCode) {
  press(30, 'a');
  press(30, 'A');
  EXPECT_EQ(key_down('a'), 0);
  EXPECT_EQ(key_down('A'), -1);
  release(30);
  EXPECT_EQ(key_down('A'), 0);
}

TEST_F(Keyboard, KeyDownOfZeroOrLessIsError5AndWorksWhileAnErrorIsPending) {
  press(80);
  EXPECT_EQ(key_down(0), 0);
  EXPECT_EQ(pending_error(), 5);
  EXPECT_EQ(key_down(-3), 0);
  EXPECT_EQ(key_down(kKeyDown), -1);  // error 5 pending, still answers
  EXPECT_EQ(read_port(0x60), 129);
  EXPECT_EQ(read_port(0x60), 80);
  EXPECT_EQ(pending_error(), 5);
}

TEST_F(Keyboard, WaitForKeyWaitsForANewPressAndLeavesItQueued) {
  press(30, 'a');  // already waiting: does not end the wait
  b_.key_at(200, KeyEvent{false, 30, 0});
  b_.tap_at(300, 31, 's');
  wait_for_key();
  EXPECT_GE(b_.now_ms, 300);
  EXPECT_LT(b_.now_ms, 320);
  EXPECT_EQ(read_key(), "a");
  EXPECT_EQ(read_key(), "s");
}

TEST_F(Keyboard, ClosingTheWindowEndsAKeyWait) {
  struct StoppingBackend : HeadlessBackend {
    void sleep_ms(double ms) override {
      HeadlessBackend::sleep_ms(ms);
      if (now_ms > 100) request_stop();
    }
  } b;
  install_backend(b);
  EXPECT_THROW(wait_for_key(), ProgramEnd);
  EXPECT_LT(b.now_ms, 120);
  install_backend(b_);
}

// How long an empty read_key outside a paced loop waits for a press.
constexpr double kEmptyReadWaitMs = 4;

// An empty queue gives up the slice by waiting at most a few ms, and a press ends that
// wait at the moment it comes.
TEST_F(Keyboard, AnEmptyReadKeyWaitsAFewMillisecondsOrUntilAPress) {
  const double start = b_.now_ms;
  EXPECT_EQ(read_key(), "");
  EXPECT_GT(b_.now_ms, start);
  EXPECT_LE(b_.now_ms, start + kEmptyReadWaitMs);
  const double before = b_.now_ms;
  b_.tap_at(before + 0.25, 31, 's');
  EXPECT_EQ(read_key(), "");  // the press came during the wait
  EXPECT_EQ(b_.now_ms, before + 0.25);
  EXPECT_EQ(read_key(), "s");
}

// --- an empty read_key in a loop paced by the frame limiter --------------------------------

// Records how each empty read_key gave up its slice: a wait (and how long) or a bare yield.
class SliceRecorder : public HeadlessBackend {
 public:
  std::vector<double> waits;
  int yields = 0;
  void wait_for_key_press(uint64_t seen, double ms) override {
    waits.push_back(ms);
    HeadlessBackend::wait_for_key_press(seen, ms);
  }
  void yield_slice() override {
    ++yields;
    HeadlessBackend::yield_slice();
  }
};

// The intro's notice and the title call the limiter and read_key once an iteration: the
// wait for a key ends at the limiter's next deadline, so every rate is reached.
TEST_F(Keyboard, ALimiterAndReadKeyLoopKeepsItsRate) {
  for (double rate : {60.0, 1000.0, 2000.0, 10000.0}) {
    SliceRecorder b;
    install_backend(b);
    b.now_ms = 1000;
    constexpr int kIterations = 600;
    limit_frame_rate(rate);  // the first call only sets the deadline
    for (int i = 0; i < kIterations; ++i) {
      EXPECT_EQ(read_key(), "");
      limit_frame_rate(rate);
    }
    EXPECT_NEAR(b.now_ms - 1000, kIterations * 1000.0 / rate, 1e-6) << rate;
    EXPECT_EQ(b.yields, 0) << rate;
    for (double ms : b.waits) EXPECT_LE(ms, std::min(kEmptyReadWaitMs, 1000.0 / rate) + 1e-9) << rate;
  }
  install_backend(b_);
}

// A paced loop that has fallen behind its cadence does not sleep in read_key at all.
TEST_F(Keyboard, AnEmptyReadKeyInALateLoopOnlyGivesUpTheSlice) {
  SliceRecorder b;
  install_backend(b);
  b.now_ms = 1000;
  limit_frame_rate(1000);  // deadline 1000, the next one at 1001
  b.now_ms = 1005;         // the iteration took 5 ms
  EXPECT_EQ(read_key(), "");
  EXPECT_TRUE(b.waits.empty());
  EXPECT_EQ(b.yields, 1);
  install_backend(b_);
}

// A menu calls read_key alone: each empty read waits its full time, also right after
// a paced loop has ended and once its last deadline has long passed.
TEST_F(Keyboard, WithoutALimiterCallAnEmptyReadKeyStillSleeps) {
  struct Case {
    const char* name;
    double rate;  // 0: no limiter ever ran
  };
  const Case cases[] = {{"no limiter", 0}, {"after a loop at 60", 60}, {"after a loop at 10000", 10000},
                        {"after a loop at 0.02", 0.02}};
  for (const Case& c : cases) {
    SliceRecorder b;
    install_backend(b);
    b.now_ms = 1000;
    if (c.rate > 0) {
      limit_frame_rate(c.rate);
      read_key();  // the loop's last iteration
      b.waits.clear();
      b.now_ms += 100;  // the menu is drawn
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(read_key(), "");
    EXPECT_EQ(b.yields, 0) << c.name;
    ASSERT_EQ(b.waits.size(), 50u) << c.name;
    for (double ms : b.waits) EXPECT_EQ(ms, kEmptyReadWaitMs) << c.name;
  }
  install_backend(b_);
}

// The waits for a key keep automatic presentation on time while it is on, and present
// nothing while it is off.
TEST_F(Keyboard, KeyWaitsPresentOnTheAutomaticCadenceOnlyWhileItIsOn) {
  struct Case {
    const char* name;
    bool auto_on;
    void (*wait)();
  };
  const Case cases[] = {
      {"wait_for_key, automatic", true, [] { wait_for_key(); }},
      {"wait_for_key, after display_frame", false, [] { wait_for_key(); }},
      {"line input", true, [] {
         Text line;
         input_from_keyboard(line);
       }},
  };
  for (const Case& c : cases) {
    HeadlessBackend b;
    b.keep_frames = 100;
    install_backend(b);
    if (c.auto_on)
      auto_display_on();
    else
      display_frame();
    const uint64_t before = b.frame_count;
    b.tap_at(500, 28, '\r');
    c.wait();
    EXPECT_EQ(b.now_ms, 500) << c.name;
    if (!c.auto_on) {
      EXPECT_EQ(b.frame_count, before) << c.name;
      continue;
    }
    ASSERT_GE(b.frames.size(), 15u) << c.name;
    for (size_t i = 1; i < b.frames.size(); ++i)
      EXPECT_EQ(b.frames[i].at_ms - b.frames[i - 1].at_ms, 32) << c.name << " frame " << i;
  }
  install_backend(b_);
}

// On the desktop the program thread blocks until the window's thread feeds a press, or
// until a stop is requested: no time limit, no polling.
TEST_F(Keyboard, ARealTimeKeyWaitWakesOnAPressAndOnAStop) {
  for (bool by_stop : {false, true}) {
    HeadlessBackend b;
    install_backend(b);
    std::mutex m;
    std::condition_variable cv;
    bool woken = false, rescued = false;
    std::thread window([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (by_stop)
        request_stop();
      else
        press(30, 'a');
      // A wait that misses its wake-up blocks for ever: after 10 s the other kind ends it.
      std::unique_lock<std::mutex> lock(m);
      if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return woken; })) return;
      rescued = true;
      lock.unlock();
      if (by_stop)
        press(30, 'a');
      else
        request_stop();
    });
    block_for_key_press(0, std::numeric_limits<double>::infinity());
    {
      std::lock_guard<std::mutex> lock(m);
      woken = true;
    }
    cv.notify_all();
    window.join();
    if (rescued) {
      ADD_FAILURE() << "the wait did not end on the " << (by_stop ? "stop" : "press") << " within 10 s";
      continue;
    }
    EXPECT_EQ(stop_requested(), by_stop);
    if (!by_stop) {
      EXPECT_EQ(read_key(), "a");
    }
  }
  install_backend(b_);
}

TEST_F(Keyboard, ANewProgramStartsWithFreshQueues) {
  press(30, 'a');
  EXPECT_EQ(read_port(0x60), 129);
  HeadlessBackend fresh;
  install_backend(fresh);
  EXPECT_EQ(read_port(0x60), 129);
  EXPECT_EQ(read_port(0x60), 129);
  EXPECT_EQ(read_key(), "");
  EXPECT_EQ(key_down('a'), 0);
  install_backend(b_);
}

TEST_F(Keyboard, EventsFromTheWindowThreadWhileTheProgramReads) {
  std::atomic<bool> done{false};
  std::thread window([&] {
    for (int i = 0; i < 20000; ++i) {
      press(2 + i % 50, 'a' + i % 26);
      release(2 + i % 50);
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads < 10) {
    const int v = read_port(0x60);
    ASSERT_TRUE(v == 129 || (v >= 2 && v < 52) || (v >= 130 && v < 180)) << v;
    read_key();
    key_down('a');
    ++reads;
  }
  window.join();
}

}  // namespace
}  // namespace kx
