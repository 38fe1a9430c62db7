// Value types shared by the platform layer and the programs on it.
#pragma once
#include <cstdint>
#include <string>

namespace kx {

// Every test of the layer answers -1 for true and 0 for false.
using TruthValue = int32_t;
inline constexpr TruthValue kTrue = -1;
inline constexpr TruthValue kFalse = 0;
inline constexpr TruthValue truth(bool b) { return b ? kTrue : kFalse; }

// Negative: images (-1 = failed load); 0 and up: pages of the current screen.
using ImageHandle = int32_t;
// Positive: a loaded sound; 0 = the load failed.
using SoundHandle = int32_t;
using PageNumber = int32_t;
using FileNumber = int32_t;
// 0xAARRGGBB
using Colour32 = uint32_t;

// Byte strings, as the programs see them.
using Text = std::string;

// Which source a step belongs to, for the error report.
enum class Module { main_module, sprlib };

}  // namespace kx
