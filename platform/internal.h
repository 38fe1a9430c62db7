// Glue between the core's own sources; not for programs, the sprite library or the game.
#pragma once

namespace kx::detail {

// Each area's state back to its program-start value. install_backend runs them, in the
// order it lists them.
void reset_files();
void reset_timing();
void reset_keyboard();
void reset_sounds();
void reset_screen();

// The program ends: what is still open is closed (run_program_logic runs them).
void close_all_files();
void release_all_sounds();

// How long an idle poll (an empty read_key) may wait, at most `longest`: no later than
// the frame limiter's next deadline, and 0 (give up the slice only) when the limiter ran
// since the last ask and its loop is behind. Every call starts a new "since".
double idle_wait_ms(double longest);

// When set, enter() calls it on every operation (automatic presentation).
extern void (*enter_tick)();

}  // namespace kx::detail
