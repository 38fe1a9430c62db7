// The game's main routine, its start-up and restart, and what every screen shares.
#pragma once
#include <functional>

#include "game/state.h"
#include "platform/types.h"

namespace kx {

// The whole game, from the first statement of the program thread to its end.
void game_main();

// Once per run: icon, title "Korvanthex", full screen with square pixels.
void window_setup();

// The restart loop: runs the restart's steps, then `screens` (the chain of screens from the
// intro or the title on). A restart path unwinds back here and the loop starts again; when
// `screens` returns, the main routine has reached its end and the program ends.
void run_from_restart(void (*screens)());

// The restart's steps up to reading the settings: seed, "DATA", a new 320 by 200 screen,
// window icon, manual presentation, "CONFIG.CFG" from "SAVE", back into "DATA". The current
// folder must be the game's root folder on entry.
void restart_setup();

// The restart's last step: the title screen when a skip flag is 1, else the intro.
void continue_after_restart();

// Opens `name` for input as `number` and runs `read_record` for as long as the file is not at
// its end, then closes it: four steps with the lines from `first_line` on (open, end test,
// record, close). A file that cannot be opened is not read at all. Returns the open's error
// number, 0 when it opened.
int read_records(const Text& name, FileNumber number, unsigned first_line,
                 const std::function<void()>& read_record);

// Forgets everything: every variable and table to 0 or empty, files closed, every picture
// but the screen's pages freed, every sound the game opened closed.
void clear_variables();

// The two ways back to the restart. Neither returns: every call in progress is abandoned.
// From the quit prompt (answer "Y" in play or the boss fight; current folder "DATA").
[[noreturn]] void restart_from_quit_prompt();
// From the high-score screen (current folder "SAVE"; the root when `in_save` is false,
// because the change into "SAVE" failed).
[[noreturn]] void restart_from_high_scores(bool in_save = true);

// Thrown by the restart paths and caught only by run_from_restart.
struct RestartGame {};

// --- frame pacing ----------------------------------------------------------------------------
// A frame is presented when display_counter reaches display_skip (the menus, intro, title and
// loading loops) or equals it (play and the boss fight); the counter is -1 right after a
// frame and counts one per iteration.
enum class PaceTest { reaching, equality };

// Whether this iteration presents a frame.
bool frame_due(PaceTest test);
// display_frame, then display_counter = -1.
void present_frame();
// display_counter + 1, once per iteration.
void count_iteration();
// The whole rule in place: present when due, then count.
void pace_frame(PaceTest test);

// --- sounds ------------------------------------------------------------------------------------
// Every sound the game opens goes through these, so that a restart can close what the
// previous game left open (a playing sound plays out first).
SoundHandle open_sound(const Text& file_name);  // load_sound, noted when it opened one
void close_game_sound(SoundHandle sound);       // close_sound, forgotten when it closed one
void close_all_sounds();
size_t open_sound_count();
// Forgets the handles without closing them (the program they belonged to has ended).
void forget_open_sounds();

// --- a new program in the same process -----------------------------------------------------
// What the game and the sprite library remember back to zero, as a new process has it: the
// state, the sprite slots, the screen the restart made and the sounds the game opened. Only a
// process that runs the game more than once needs it (the tests, after install_backend).
void reset_game_for_new_program();

}  // namespace kx
