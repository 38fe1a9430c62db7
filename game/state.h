// Everything the game remembers, in one struct, so that a restart can forget it all with one
// assignment and no variable can be missed. Numbers are 32-bit floats unless noted.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace kx {

inline constexpr int kRingSize = 100;

// One slot of the asteroid ring. Live while x > -17; -17 marks a free slot.
struct Asteroid {
  float x = 0;
  float y = 0;
  float sprite = 0;  // sprite slot of its picture: 4, 5 or 6
  float speed = 0;   // leftward step per presented frame on top of 1 pixel
  float drift = 0;   // vertical step per presented frame (down is positive)
  bool operator==(const Asteroid&) const = default;
};

// One player shot. Live while x < 339; 339 = spent on a hit, 340 = not fired since the reset.
struct Shot {
  float x = 0;
  float y = 0;
  float kind = 0;  // 0 laser, 1 rocket
  bool operator==(const Shot&) const = default;
};

// One boss shot; it moves by the speed and drift of the asteroid slot with its index.
struct BossShot {
  float x = 0;
  float y = 0;
  bool operator==(const BossShot&) const = default;
};

struct HighScoreTable {
  std::array<float, 3> scores{};
  std::array<Text, 3> player_names{};
  std::array<Text, 3> difficulty_labels{};
  bool operator==(const HighScoreTable&) const = default;
};

// The settings read from "CONFIG.CFG" at every (re)start.
struct GameConfig {
  float frame_rate_limit = 0;  // iterations per second of every animated loop
  float display_skip = 0;      // iterations between two presented frames
  bool operator==(const GameConfig&) const = default;
};

struct GameVariables {
  // --- start-up and pacing
  GameConfig config;
  float display_counter = 0;  // iterations since the last presented frame; -1 right after one
  float intro_skip_after_quit = 0;
  float intro_skip_after_game_over = 0;
  ImageHandle window_icon_image = 0;

  // --- intro, title and menus
  Text typed_key;
  float prompt_from_intro = 0;
  float notice_count = 0;  // iterations of the intro's notice phase
  float notice_y = 0;
  float star_shade = 0;
  float background_x = 0;
  SoundHandle title_music = 0;
  int32_t spawn_range = 0;
  Text difficulty_label;
  float difficulty_factor = 0;
  Text song_choice;

  // --- loading and play
  float score = 0;
  float health = 0;
  float fire_delay = 0;
  float collision_damage = 0;
  float score_at_last_boss = 0;
  float next_shot_slot = 0;
  float next_spawn_slot = 0;  // shared by asteroid spawns and boss shots
  float wait_text_y = 0;
  SoundHandle game_music = 0;
  SoundHandle laser_sound = 0;
  SoundHandle rocket_sound = 0;
  SoundHandle hit_sound = 0;
  SoundHandle explosion_sound = 0;
  float rockets = 0;
  float shot_cooldown = 0;
  float fire_latched = 0;
  float cannon_side = 0;
  float game_over_pending = 0;
  float move_x = 0;
  float move_y = 0;
  float sweep_requested = 0;
  float sweep_active = 0;
  float powerup_roll = 0;
  float boss_requested = 0;
  std::array<Asteroid, kRingSize> asteroids{};
  std::array<Shot, kRingSize> shots{};
  std::array<BossShot, kRingSize> boss_shots{};

  // --- quit prompt and hidden codes
  float prompt_from_play = 0;
  Text quit_answer;
  Text code_answer;
  TruthValue music_was_paused = 0;

  // --- game over and high scores
  SoundHandle game_over_sound = 0;
  Text player_name;
  HighScoreTable shown_table;

  // --- boss fight
  float boss_health = 0;
  float health_before_boss = 0;
  int32_t boss_steer = 0;
  SoundHandle boss_music = 0;
  SoundHandle boss_result_sound = 0;

  bool operator==(const GameVariables&) const = default;
};

// The game's state; zero at program start and after every restart.
extern GameVariables game;

// Sprite slots the screens use.
inline constexpr float background_slot = 0;
inline constexpr float logo_slot = 1;
inline constexpr float ship_slot = 2;
inline constexpr float laser_slot = 3;
inline constexpr std::array<float, 3> asteroid_slots = {4, 5, 6};
inline constexpr std::array<float, 6> powerup_slots = {7, 8, 9, 10, 11, 12};
inline constexpr float rocket_slot = 13;
inline constexpr float boss_slot = 14;
inline constexpr float boss_shot_slot = 15;
inline constexpr float sweep_slot = 21;

}  // namespace kx
