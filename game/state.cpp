#include "game/state.h"

namespace kx {

GameState game;

}  // namespace kx
