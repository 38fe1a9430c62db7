#include "game/state.h"

#include "platform/internal.h"

namespace kx {

ModuleState game;

namespace {
// Zero at every program start, as a fresh process has it.
[[maybe_unused]] const bool registered = detail::register_module({[] { game = ModuleState{}; }, nullptr});
}  // namespace

}  // namespace kx
