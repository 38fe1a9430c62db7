// The keys the game reads: set-1 scan codes from the scan-code queue (a release is the
// press + 128) and the codes that key_down tests for held keys.
#pragma once
#include <cstdint>

namespace kx {

// read_port of this port reads the next scan-code event.
inline constexpr int32_t kScanCodePort = 0x60;

inline constexpr int32_t kEscPressCode = 1;
inline constexpr int32_t kRPressCode = 19;
inline constexpr int32_t kRReleaseCode = 19 + 128;
inline constexpr int32_t kSpacePressCode = 57;
inline constexpr int32_t kSpaceReleaseCode = 57 + 128;

// key_down codes of the arrow keys.
inline constexpr int32_t kKeyUp = 18432;
inline constexpr int32_t kKeyDown = 20480;
inline constexpr int32_t kKeyRight = 19712;
inline constexpr int32_t kKeyLeft = 19200;

}  // namespace kx
