#include "game/state.h"

namespace kx {

GameVariables game;

}  // namespace kx
