// Starting other programs. (Program end lives in core.h.)
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace kx {

// flags 3: start hidden, do not wait; the outcome is never reported.
void run_hidden_command(const Text& command_line, int32_t flags);

}  // namespace kx
