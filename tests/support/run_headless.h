// Runs a routine as a fresh program on the headless backend and fails the test when the
// program does not end as the test expects. By default the routine must run to its end, so
// the checks a test puts inside it cannot be skipped unnoticed; a test whose program ends
// inside the routine (end_program, a No to an error report, a stop request) says so, with
// the exit code it expects. A program that goes astray (a wait that nothing will end) is
// stopped and fails the test with what it was doing: at the headless backend's bounds of
// its virtual clock, or once its clock and frames have not moved for `stall_limit_s` of real
// time.
#pragma once
#include <functional>

#include "platform/backends/headless/headless.h"

namespace kx {

enum class Ending { routine_returns, program_ends };

// Installs `backend`, puts the sprite library and the game back to program start, runs
// `routine` to the end of the program on this thread and returns the exit code. A failure
// names the caller's line (std::source_location is missing from clang 14 with libstdc++).
int run_headless(HeadlessBackend& backend, const std::function<void()>& routine,
                 Ending expected = Ending::routine_returns, int expected_code = 0,
                 const char* caller_file = __builtin_FILE(), int caller_line = __builtin_LINE());

}  // namespace kx
