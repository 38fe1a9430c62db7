// The built-in bitmap fonts: 8 pixels wide, 8 or 16 rows high.
#pragma once
#include <cstdint>

namespace kx::detail {

// The glyph of byte `code` in the font of `height` (8 or 16): `height` rows, top row
// first, the most significant bit the leftmost pixel.
const uint8_t* glyph_rows(int height, unsigned char code);

}  // namespace kx::detail
