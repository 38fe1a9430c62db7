// The keys the game reads: set-1 scan codes from the scan-code queue (a release is the
// press + 128) and the codes that key_down tests for held keys.
#pragma once
#include <cstdint>

#include "platform/keyboard.h"

namespace kx {

// read_port of this port reads the next scan-code event.
inline constexpr int32_t kScanCodePort = 0x60;

inline constexpr int32_t kEscPressCode = 1;
inline constexpr int32_t kRPressCode = 19;
inline constexpr int32_t kRReleaseCode = 19 + 128;
inline constexpr int32_t kSpacePressCode = 57;
inline constexpr int32_t kSpaceReleaseCode = 57 + 128;

// key_down codes of the arrow keys (kKeyUp, kKeyDown, kKeyRight, kKeyLeft) come with the
// keyboard operations.

}  // namespace kx
