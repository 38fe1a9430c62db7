// The busy moment of play that the play and boss benchmarks start every iteration from, on
// the headless backend with pictures made in memory.
#pragma once
#include <array>
#include <cstdint>

#include "game/game.h"
#include "game/state.h"
#include "platform/backends/headless/headless.h"
#include "platform/platform.h"
#include "platform/screen_internal.h"
#include "sprlib/sprlib.h"

namespace kx::bench {

ImageHandle picture(int w, int h, uint32_t colour, bool holes) {
  const ImageHandle im = new_image(w, h, 32);
  auto& px = detail::image_by_handle(im)->px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool hole = holes && (x + y) % 5 == 0;
      px[static_cast<size_t>(y * w + x)] = hole ? 0x00000000u : colour;
    }
  return im;
}

// The moment: ship at (12, 90); 100 lasers and rockets in the upper half, 100 asteroids in
// the lower half, so nothing hits and every iteration tests all pairs, moves and stamps all
// shots.
struct Busy {
  HeadlessBackend backend;
  GameVariables start;

  explicit Busy(float display_skip) {
    backend.keep_frames = 0;
    install_backend(backend);
    reset_game_for_new_program();  // a fresh program for each benchmark
    set_screen(new_image(320, 200, 32));
    sprite_lib_init();
    sprite_from_image(background_slot, picture(320, 200, 0xFF000000u, false));
    sprite_from_image(ship_slot, picture(16, 14, 0xFF8080FFu, true));
    sprite_from_image(laser_slot, picture(14, 3, 0xFFFF4040u, false));
    sprite_from_image(rocket_slot, picture(14, 3, 0xFFFFFF40u, false));
    for (float s : asteroid_slots) sprite_from_image(s, picture(16, 16, 0xFF806040u, true));
    for (float s : powerup_slots) {
      sprite_from_image(s, picture(16, 16, 0xFF40FF40u, true));
      sprite_place(s, -17, 10);
    }
    sprite_place(ship_slot, 12, 90);
    game.config = GameConfig{1000000, display_skip};
    game.health = 100;
    game.collision_damage = 10;
    game.fire_delay = 55;
    game.spawn_range = 32000;
    game.difficulty_factor = 3;
    for (int i = 0; i < kRingSize; ++i) {
      const float f = static_cast<float>(i);
      game.shots[static_cast<size_t>(i)] = Shot{40 + 2.5f * f, 5 + static_cast<float>(i % 20) * 3, i % 4 == 0 ? 1.0f : 0.0f};
      game.asteroids[static_cast<size_t>(i)] = Asteroid{30 + 2.8f * f, 110 + static_cast<float>(i % 10) * 8,
                                                        4 + static_cast<float>(i % 3), -1, 0};
    }
    start = game;
    slots = sprite_slots;
  }
  std::array<SpriteSlot, kSpriteSlotCount> slots;
  // The moment as it was: every shot and asteroid live, no power-up picked up, no score that
  // would call the boss.
  void reset() {
    game.shots = start.shots;
    game.asteroids = start.asteroids;
    game.score = start.score;
    game.health = start.health;
    sprite_slots = slots;
  }
};

}  // namespace kx::bench
