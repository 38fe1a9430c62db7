/*
 * Runs the whole program: window set-up once, then the restart loop until its screens return.
 */
#include "game/game.h"

namespace kx {

void game_main() {
  window_setup();
  // After each restart, a skip flag picks the title screen or the intro.
  run_from_restart(continue_after_restart);
}

}  // namespace kx
