/*
 * Paces output: each iteration counts up, and once the counter reaches display_skip a frame is
 * shown and the count restarts, giving one frame per display_skip + 1 iterations.
 */
#include "game/game.h"
#include "platform/platform.h"

namespace kx {

bool frame_due(PaceTest test) {
  const float counter = game.display_counter;
  const float skip = game.config.display_skip;
  return test == PaceTest::reaching ? counter >= skip : counter == skip;
}

void present_frame() {
  display_frame();
  // -1, so the count_iteration that follows brings it to 0.
  game.display_counter = -1.0f;
}

void count_iteration() { game.display_counter = game.display_counter + 1.0f; }

void pace_frame(PaceTest test) {
  if (frame_due(test)) present_frame();
  count_iteration();
}

}  // namespace kx
