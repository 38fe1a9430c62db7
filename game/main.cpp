/*
 * Runs the game's entry point through the desktop backend with audio on.
 */
#include "game/game.h"
#include "platform/backends/desktop/desktop.h"

int main(int argc, char** argv) { return kx::run_desktop(argc, argv, kx::game_main, {.audio = true}); }
