#include "platform/fonts.h"

#include <cstddef>

namespace kx::detail {

// Generated at build time from the console fonts (platform/CMakeLists.txt).
extern const uint8_t kFontVga8[256 * 8];
extern const uint8_t kFontVga16[256 * 16];

const uint8_t* glyph_rows(int height, unsigned char code) {
  if (height == 8) return kFontVga8 + static_cast<std::size_t>(code) * 8;
  return kFontVga16 + static_cast<std::size_t>(code) * 16;
}

}  // namespace kx::detail
