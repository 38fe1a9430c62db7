#include "game/state.h"

#include "platform/internal.h"

namespace kx {

GameState game;

namespace {
// Zero at every program start, as a fresh process has it.
[[maybe_unused]] const bool registered = detail::register_module({[] { game = GameState{}; }, nullptr});
}  // namespace

}  // namespace kx
