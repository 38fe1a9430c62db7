// kx_assetgen: turns the readable sources in assets/ into the game's DATA files and
// the shipped SAVE files.
//
//   kx_assetgen SOURCES --data DIR --save DIR [--preview DIR]
//
// Every picture source assets/pictures/NAME.txt becomes DATA/NAME, every sound source
// assets/sounds/NAME.txt becomes DATA/NAME, in the format its own "format" or "output"
// line names. --preview also writes scaled-up sheets and mock screens for looking at.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <map>
#include <string>

#include "common.h"
#include "picture.h"
#include "sound.h"

namespace fs = std::filesystem;
using namespace kxgen;

namespace {

std::vector<fs::path> sources_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void write_save_files(const fs::path& dir) {
  // 60 iterations per second, every iteration presented: one pair, one line, so the
  // reader takes exactly these two numbers and then meets the end of the file.
  write_file(dir / "CONFIG.CFG", text_bytes("60,0\r\n"));
  // The empty high-score table: three zero scores, six empty strings.
  write_file(dir / "HS.DAT", text_bytes("0,0,0,\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
}

// --- previews --------------------------------------------------------------------------

void stamp(Image& dst, const Image& src, int x0, int y0, int scale = 1) {
  for (int y = 0; y < src.height * scale; ++y)
    for (int x = 0; x < src.width * scale; ++x) dst.blend(x0 + x, y0 + y, src.at(x / scale, y / scale));
}

Image scaled(const Image& src, int scale) {
  Image out(src.width * scale, src.height * scale);
  stamp(out, src, 0, 0, scale);
  for (auto& p : out.pixels) p.a = 255;
  return out;
}

// The title's star field as the game makes it: 100 grey points on black.
Image star_field(uint32_t seed) {
  Image img(320, 200);
  for (auto& p : img.pixels) p = {0, 0, 0, 255};
  Random rng(seed);
  for (int i = 0; i < 100; ++i) {
    uint8_t shade = uint8_t((int(rng.unit() * 3.999) + 1) * 64 - 1);
    img.at(int(rng.unit() * 320), int(rng.unit() * 200)) = {shade, shade, shade, 255};
  }
  return img;
}

void write_previews(const fs::path& dir, const std::map<std::string, Picture>& pics) {
  auto get = [&](const std::string& n) -> const Image& { return pics.at(n).image; };

  // Every small picture at 8x on a checkerboard, in load order.
  std::vector<std::string> small = {"SS0", "PHZ", "PHZ1", "RKT", "A1", "A2", "A3", "PU01", "PU02",
                                    "PU03", "PU04", "PU05", "PU06", "B0", "BL", "KXWI"};
  const int k = 8, pad = 8;
  int width = pad, height = 0;
  for (auto& n : small) {
    if (!pics.count(n)) continue;
    width += get(n).width * k + pad;
    height = std::max(height, get(n).height * k);
  }
  Image sheet(width, height + 2 * pad);
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      uint8_t c = ((x / 8 + y / 8) & 1) ? 70 : 96;
      sheet.at(x, y) = {c, c, uint8_t(c + 10), 255};
    }
  int x = pad;
  for (auto& n : small) {
    if (!pics.count(n)) continue;
    stamp(sheet, get(n), x, pad, k);
    x += get(n).width * k + pad;
  }
  write_file(dir / "sheet_sprites.png", encode_png(sheet));

  Image stars = star_field(7);
  if (pics.count("KXLOGO")) {
    Image title = stars;
    stamp(title, get("KXLOGO"), -4, 0);
    write_file(dir / "scene_title.png", encode_png(scaled(title, 3)));
  }

  // A busy moment of play with the sweep and a boss, everything at its real place.
  Image play = stars;
  if (pics.count("MIRG")) stamp(play, get("MIRG"), -250 + 120, -12);
  for (int i = 0; i < 4; ++i) stamp(play, get(i % 2 ? "PHZ" : "PHZ1"), 60 + i * 40, 91 + (i % 2) * 5);
  stamp(play, get("RKT"), 40, 92);
  const char* rocks[] = {"A1", "A2", "A3"};
  for (int i = 0; i < 9; ++i) stamp(play, get(rocks[i % 3]), 130 + (i * 53) % 160, 12 + (i * 37) % 170);
  for (int i = 0; i < 6; ++i) stamp(play, get("PU0" + std::to_string(i + 1)), 90 + i * 24, 170);
  stamp(play, get("SS0"), 12, 90);
  stamp(play, get("B0"), 303, 60);
  stamp(play, get("BL"), 250, 67);
  stamp(play, get("BL"), 200, 80);
  write_file(dir / "scene_play.png", encode_png(scaled(play, 3)));
  if (pics.count("MIRG")) write_file(dir / "sheet_sweep.png", encode_png(scaled(get("MIRG"), 2)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCES --data DIR --save DIR [--preview DIR]\n", argv[0]);
    return 2;
  }
  fs::path sources = argv[1], data, save, preview;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--data") data = argv[i + 1];
    else if (opt == "--save") save = argv[i + 1];
    else if (opt == "--preview") preview = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  try {
    std::map<std::string, Picture> pictures;
    for (auto& src : sources_in(sources / "pictures")) {
      Picture p = load_picture(src);
      if (!data.empty()) write_file(data / p.name, encode_picture(p));
      pictures.emplace(p.name, std::move(p));
    }
    // Sounds are independent of each other: render and encode them side by side.
    std::vector<std::future<void>> jobs;
    if (!data.empty())
      for (auto& src : sources_in(sources / "sounds"))
      jobs.push_back(std::async(std::launch::async, [src, data] {
        Sound s = render_sound(src);
        write_file(data / s.name, encode_sound(s));
      }));
    for (auto& j : jobs) j.get();
    if (!save.empty()) write_save_files(save);
    if (!preview.empty()) write_previews(preview, pictures);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kx_assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
