// Paths as the programs write them: '\' and '/' both separate folders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx::detail {

// The program's path with every '\' turned into '/'.
std::string native_path(const std::string& path);

// The running executable's full path; empty when unknown.
std::string executable_path();

// The folder of the running executable ("/" for one at the root); empty when unknown.
std::string executable_folder();

// Reads the whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace kx::detail
