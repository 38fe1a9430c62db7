// Picture files that tests make for themselves.
#pragma once
#include <cstdint>
#include <vector>

namespace kx::testing {

// A bottom-up BMP of w by h at `bpp` bits with its palette, every pixel byte zero, rows
// padded to 4 bytes, and its own length in bytes 2 to 5.
inline std::vector<uint8_t> bmp_file(uint32_t w, uint32_t h, int bpp, const std::vector<uint32_t>& palette) {
  const uint32_t stride = (w * static_cast<uint32_t>(bpp) + 31) / 32 * 4;
  const uint32_t offset = 54 + 4 * static_cast<uint32_t>(palette.size());
  std::vector<uint8_t> b(offset + static_cast<size_t>(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bpp);
  put32(34, stride * h);
  put32(46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i]);
  return b;
}

}  // namespace kx::testing
