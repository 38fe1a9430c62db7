// Starting other programs. (Program end lives in core.h.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kx {

// Starts the command hidden and does not wait; the outcome is never reported.
void run_hidden_command(const Text& command_line);

namespace detail {
// A command line as program and arguments: blanks outside double quotes separate them,
// double quotes group and are removed.
std::vector<std::string> split_command_line(const std::string& line);
}  // namespace detail

}  // namespace kx
