// Starting other programs. (Program end lives in core.h.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kx {

// flags 3: start hidden, do not wait; the outcome is never reported.
void run_hidden_command(const Text& command_line, int32_t flags);

namespace detail {
// A command line as program and arguments: blanks outside double quotes separate them,
// double quotes group and are removed.
std::vector<std::string> split_command_line(const std::string& line);
}  // namespace detail

}  // namespace kx
