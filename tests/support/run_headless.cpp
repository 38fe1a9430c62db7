#include "tests/support/run_headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "game/game.h"
#include "platform/core.h"

namespace kx {
namespace {

std::string seconds(double s) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}

}  // namespace

int run_headless(HeadlessBackend& backend, const std::function<void()>& routine, Ending expected,
                 int expected_code, const char* caller_file, int caller_line) {
  install_backend(backend);
  // install_backend starts the core afresh; the layers above it keep state of their own.
  reset_game_for_new_program();
  // A program stuck where the virtual clock does not move (a real wait, a loop without a
  // wait) is stopped once neither its clock nor its frames have moved for stall_limit_s of
  // real time. Only a stall counts, so a slow or busy machine does not fail a correct run.
  std::mutex m;
  std::condition_variable cv;
  bool done = false, timed_out = false;
  std::thread watchdog([&] {
    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::duration<double>(backend.stall_limit_s);
    const auto poll = std::min<Clock::duration>(std::chrono::duration_cast<Clock::duration>(window / 20),
                                                std::chrono::milliseconds(250));
    uint64_t seen = backend.progress();
    Clock::duration stalled{};
    auto last = Clock::now();
    std::unique_lock<std::mutex> lock(m);
    while (!cv.wait_for(lock, poll, [&] { return done; })) {
      const auto now = Clock::now();
      // While the whole process stood still (a debugger, SIGSTOP) the program could not
      // move either: a late wake-up counts as two polls at most.
      stalled += std::min<Clock::duration>(now - last, 2 * poll);
      last = now;
      const uint64_t progress = backend.progress();
      if (progress != seen) {
        seen = progress;
        stalled = {};
      } else if (stalled >= window) {
        timed_out = true;
        request_stop();
        return;
      }
    }
  });
  bool returned = false;
  const int code = run_program_logic([&] {
    routine();
    returned = true;
  });
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  if (timed_out && backend.astray.empty())
    backend.astray = "neither the clock nor a frame moved in " + seconds(backend.stall_limit_s) +
                     " of real time: " + backend.whereabouts();
  if (!backend.astray.empty()) {
    ADD_FAILURE_AT(caller_file, caller_line) << "the program went astray: " << backend.astray;
    return code;
  }
  if (expected == Ending::routine_returns && !returned)
    ADD_FAILURE_AT(caller_file, caller_line)
        << "the program ended (exit code " << code << ") before the routine ran to its end";
  if (expected == Ending::program_ends && returned)
    ADD_FAILURE_AT(caller_file, caller_line)
        << "the routine ran to its end; the program was expected to end inside it";
  if (expected == Ending::program_ends && !returned && code != expected_code)
    ADD_FAILURE_AT(caller_file, caller_line)
        << "the program ended with exit code " << code << ", expected " << expected_code;
  return code;
}

}  // namespace kx
