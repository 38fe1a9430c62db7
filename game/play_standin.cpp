// STAND-IN FOR THE PLAY LOOP. This file holds the play loop's place until the play loop
// is built: replace it whole with the real play().
// It shows the blank page that loading leaves, waits for a key and restarts the game
// without the intro.
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"

namespace kx {

void play() {
  step(line::play_standin_frame, [] { display_frame(); });
  step(line::play_standin_wait, [] { wait_for_key(); });
  restart_from_quit_prompt();
}

}  // namespace kx
