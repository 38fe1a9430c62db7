#include "tests/support/run_headless.h"

#include <gtest/gtest.h>

#include "game/game.h"
#include "platform/core.h"

namespace kx {

int run_headless(HeadlessBackend& backend, const std::function<void()>& routine, Ending expected,
                 int expected_code, const char* caller_file, int caller_line) {
  install_backend(backend);
  // install_backend starts the core afresh; the layers above it keep state of their own.
  reset_game_for_new_program();
  bool returned = false;
  const int code = run_program_logic([&] {
    routine();
    returned = true;
  });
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
