#include <algorithm>
#include <vector>

#include "game/game.h"
#include "platform/platform.h"

namespace kx {
namespace {

// Sounds the game opened and has not closed. Kept outside the game's state: a restart
// forgets the handles but must still close what they name.
std::vector<SoundHandle>& open_sound_handles() {
  static std::vector<SoundHandle> list;
  return list;
}

}  // namespace

SoundHandle open_sound(const Text& file_name) {
  const SoundHandle h = load_sound(file_name);
  if (h > 0) open_sound_handles().push_back(h);
  return h;
}

void close_game_sound(SoundHandle sound) {
  // While an error is pending close_sound does nothing; only an open sound is closed.
  auto& list = open_sound_handles();
  const auto it = std::find(list.begin(), list.end(), sound);
  const bool closes = !error_pending() && it != list.end();
  close_sound(sound);
  if (closes) list.erase(it);
}

void close_all_sounds() {
  auto& list = open_sound_handles();
  for (const SoundHandle h : list) close_sound(h);
  list.clear();
}

void forget_open_sounds() { open_sound_handles().clear(); }

size_t open_sound_count() { return open_sound_handles().size(); }

}  // namespace kx
