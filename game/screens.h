// The screens that follow the restart.
#pragma once
#include <cstdint>

#include "game/scan_codes.h"

namespace kx {

// The maker's notice, scrolled away; then the title screen.
void intro();
// Star background, logo, title music and "Press [ENTER]"; then the menus and the game.
void title_screen();

// The difficulty menu and the music menu, from the shown page 1. True once a track is
// chosen; false when Esc in the difficulty menu goes back to the title loop.
bool game_menus();

// "Please Wait...": the game's sounds and pictures, its starting values and both rings.
// Called by the music menu; goes on into the play loop.
void loading();

// The play loop, entered from loading with everything set up for the first iteration.
void play();

// The game-over screen, the name entry and the high-score table; entered from play when
// health has run out, it ends at the restart.
[[noreturn]] void game_over();
// The high-score table read from "HS.DAT", shown until a key is pressed; then the restart.
[[noreturn]] void high_scores();

// The boss fight, called from play's boss check; returns into the same play iteration.
void boss_fight();

// "QUIT? (Y/N):" and the hidden codes. The caller sets prompt_from_intro or
// prompt_from_play first. Returns unless the answer begins with Y: then the game restarts
// (from play or the boss fight) or the program ends (from the intro or the title).
void quit_prompt();

}  // namespace kx
