// The error model, steps, and the stop of the program thread.
//
// A failing operation sets the pending error (the first one stands). While one is
// pending most operations do nothing and return 0 or an empty text. At the end of each
// step the pending error is reported: Yes goes on with the next step, No ends the program.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/types.h"

namespace kx {

class Backend;

// Thrown on the program thread to end the program; caught at the thread's root.
struct ProgramEnd {
  int exit_code = 0;
};

// --- pending error --------------------------------------------------------------------
void raise_runtime_error(int error_number);  // the first error stands
int pending_error();                         // 0 when none
inline bool error_pending() { return pending_error() != 0; }
void clear_pending_error();

// The message of an error number ("Illegal function call" for 5, ...); empty when unknown.
const char* error_message(int error_number);
// Caption and text of the error report, exactly as shown.
std::string error_caption(int error_number);
std::string error_text(int error_number, unsigned line, Module module);
inline bool error_is_critical(int n) { return n >= 300 && n <= 313; }

// Shows the report for the pending error, if any, for a step that ended at `line`.
// Yes clears it; No (and OK for a critical error) ends the program.
void error_dialog(unsigned line, Module module = Module::main_module);

// Runs one step of a program's logic, then reports a pending error with the step's line.
template <class F>
inline void step(Module module, unsigned line, F&& body) {
  body();
  if (error_pending()) error_dialog(line, module);
}
template <class F>
inline void step(unsigned line, F&& body) {
  step(Module::main_module, line, std::forward<F>(body));
}

// --- program end ----------------------------------------------------------------------
[[noreturn]] void end_program_silently();
[[noreturn]] void end_program();  // prompt, wait for a key, then end

// Asks the program thread to stop (window closed). Safe from any thread; the next
// operation the program thread enters throws ProgramEnd{0}.
void request_stop();
bool stop_requested();

// --- backend --------------------------------------------------------------------------
// Installs the backend and resets every piece of the layer's state to its program-start
// value (for tests: a fresh program; the sprite library and the game reset their own). The
// backend must outlive its use.
void install_backend(Backend& backend);
Backend& backend();
bool has_backend();

// Runs a program's main routine on the calling thread under the installed backend and
// returns its exit code; closes all files at the end, whatever way it ended.
int run_program_logic(const std::function<void()>& main_routine);

namespace detail {
// Called at the entry of every operation: honours a stop request and lets automatic
// presentation run when it is due.
void enter();
// enter(), then whether the operation must do nothing because an error is pending.
inline bool inert() {
  enter();
  return error_pending();
}
}  // namespace detail

}  // namespace kx
