#include "platform/core.h"

#include <atomic>
#include <cstdio>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace kx {
namespace {

Backend* g_backend = nullptr;
int g_pending = 0;  // only the program thread touches it
std::atomic<bool> g_stop{false};
bool g_ended = false;

// What is still open when the program ends is closed, once (until the next install_backend).
void close_everything_at_end() {
  if (g_ended) return;
  g_ended = true;
  detail::close_all_files();
  detail::release_all_sounds();
}

}  // namespace

namespace detail {

void (*enter_tick)() = nullptr;

void enter() {
  if (g_stop.load(std::memory_order_relaxed)) throw ProgramEnd{0};
  if (enter_tick) enter_tick();
}

}  // namespace detail

void raise_runtime_error(int error_number) {
  if (g_pending == 0) g_pending = error_number;
}

int pending_error() { return g_pending; }
void clear_pending_error() { g_pending = 0; }

const char* error_message(int n) {
  switch (n) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 9: return "Subscript out of range";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 62: return "Input past end of file";
    case 64: return "Bad file name";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 258: return "Invalid handle";
    default: return "";
  }
}

std::string error_caption(int n) {
  return (error_is_critical(n) ? "Critical Error #" : "Unhandled Error #") + std::to_string(n);
}

std::string error_text(int n, unsigned line, Module module) {
  const char* where = module == Module::sprlib ? "SPRLIB" : "main module";
  const char* tail = error_is_critical(n) ? "" : "\nContinue?";
  char buf[512];
  std::snprintf(buf, sizeof buf, "Line: %u (in %s)\n%s%s", line, where, error_message(n), tail);
  return buf;
}

void error_dialog(unsigned line, Module module) {
  const int n = g_pending;
  if (n == 0) return;
  const bool critical = error_is_critical(n);
  const DialogAnswer a = backend().error_report(error_caption(n), error_text(n, line, module), critical);
  if (critical || a != DialogAnswer::yes) throw ProgramEnd{0};
  g_pending = 0;
  detail::enter();  // a close request made while the box was up ends the program here
}

void end_program_silently() { throw ProgramEnd{0}; }

void end_program() {
  // The program ends here and no report follows: an error left pending must not make
  // the closing, the prompt and the wait do nothing.
  clear_pending_error();
  close_file();
  print_string("", true);
  print_string("Press any key to continue", false);
  clear_key_buffers();
  auto_display_on();
  wait_for_key();
  end_program_silently();
}

void request_stop() {
  g_stop.store(true);
  detail::wake_key_waiters();
}
bool stop_requested() { return g_stop.load(); }

void install_backend(Backend& b) {
  g_backend = &b;
  g_pending = 0;
  g_stop.store(false);
  g_ended = false;
  detail::enter_tick = nullptr;
  detail::reset_files();
  detail::reset_timing();
  detail::reset_keyboard();
  detail::reset_sounds();
  detail::reset_screen();  // switches automatic presentation on: after enter_tick above
}

Backend& backend() { return *g_backend; }
bool has_backend() { return g_backend != nullptr; }

int run_program_logic(const std::function<void()>& main_routine) {
  int code = 0;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  }
  close_everything_at_end();
  return code;
}

}  // namespace kx
