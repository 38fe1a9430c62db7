// Pictures: the readable sources in assets/pictures and the files they become.
#pragma once
#include <filesystem>
#include <string>

#include "common.h"

namespace kxgen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row by row, top row first

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Source-over blend of c onto the pixel at (x, y); outside the image does nothing.
  void blend(int x, int y, Rgba c);
};

enum class PictureFormat { png, bmp24, bmp32, tga, jpeg };

struct Picture {
  std::string name;
  PictureFormat format = PictureFormat::png;
  int jpeg_quality = 95;
  Image image;
};

// Reads one picture source: a pixel grid with its palette, or a drawing recipe.
Picture load_picture(const std::filesystem::path& source);

// The bytes of the picture in its file format.
Bytes encode_picture(const Picture& picture);
Bytes encode_png(const Image& image);

}  // namespace kxgen
