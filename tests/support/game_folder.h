// Test helpers: a game folder with DATA and SAVE, and small picture and sound files written
// on the spot.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace kx::testing {

namespace fs = std::filesystem;

inline void write_bytes(const fs::path& file, const std::string& bytes) { write_file(file.string(), bytes); }

// A 24-bit BMP; colour(x, y) gives 0xRRGGBB with y = 0 the top row.
inline void write_bmp(const fs::path& file, int w, int h, const std::function<uint32_t(int, int)>& colour) {
  const int row_bytes = (w * 3 + 3) / 4 * 4;
  const uint32_t data_size = static_cast<uint32_t>(row_bytes * h);
  std::string b;
  auto u16 = [&](uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "BM";
  u32(54 + data_size);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(24);
  u32(0);
  u32(data_size);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      row += char(c & 0xFF);
      row += char((c >> 8) & 0xFF);
      row += char((c >> 16) & 0xFF);
    }
    row.resize(static_cast<size_t>(row_bytes), '\0');
    b += row;
  }
  write_bytes(file, b);
}

// A short mono 16-bit WAV at 44100 Hz: a square wave of `ms` milliseconds.
inline void write_wav(const fs::path& file, int ms) {
  const uint32_t frames = static_cast<uint32_t>(44100LL * ms / 1000);
  std::string b;
  auto u16 = [&](uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "RIFF";
  u32(36 + frames * 2);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(44100 * 2);
  u16(2);
  u16(16);
  b += "data";
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16((i / 50) % 2 ? 0x2000 : 0xE000);
  write_bytes(file, b);
}

// A game's folder: DATA (the generated one from the build when there is one, else a window
// icon picture "KXWI") and SAVE, with "CONFIG.CFG" holding `config` unless it is nullopt.
inline void make_game_folder(const fs::path& root, const std::optional<std::string>& config) {
  const fs::path data = root / "DATA";
  const fs::path built = fs::path(KX_BINARY_DIR) / "DATA";
  if (fs::is_directory(built) && fs::exists(built / "KXWI"))
    fs::copy(built, data, fs::copy_options::recursive);
  else
    fs::create_directories(data);
  if (!fs::exists(data / "KXWI"))
    write_bmp(data / "KXWI", 16, 16, [](int x, int y) { return (x + y) % 2 ? 0xFFC000u : 0x2040FFu; });
  fs::create_directories(root / "SAVE");
  if (config) write_bytes(root / "SAVE" / "CONFIG.CFG", *config);
}

}  // namespace kx::testing
