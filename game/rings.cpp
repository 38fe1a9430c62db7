#include "game/rings.h"

#include "game/lines.h"
#include "game/state.h"
#include "platform/platform.h"

namespace kx {

void reset_asteroid_ring() {
  for (Asteroid& a : game.asteroids) {
    step(line::asteroid_reset_x, [&] { a.x = -17; });
    step(line::asteroid_reset_y, [&] { a.y = 92; });
    // 2 x r rounded to even: 4 up to r = 0.25, 6 from r = 0.75, 5 between.
    step(line::asteroid_reset_sprite, [&] {
      const float r = 2.0f * random_number();
      a.sprite = static_cast<float>(round_to_int16(r) + 4);
    });
  }
}

void reset_shot_ring() {
  for (Shot& s : game.shots) {
    step(line::shot_reset_x, [&] { s.x = 340; });
    step(line::shot_reset_y, [&] { s.y = 0; });
  }
}

}  // namespace kx
