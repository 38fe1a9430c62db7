/*
 * Loads picture sources into RGBA images and writes them out as PNG, BMP, TGA or JPEG. A source
 * either lists a palette and a grid of pixel letters, or names a drawing ("logo" or "sweep") whose
 * parameters come from key-value lines gathered into a Recipe. Either way, load_grid_or_recipe
 * fills a Picture with its image and output format. Drawings build their layers with Image::blend,
 * and encode_picture dispatches on the format to the matching encoder. BMP and TGA are written
 * byte by byte; PNG and JPEG go through lodepng and libjpeg.
 */
#include "picture.h"

#include <jpeglib.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace kxgen {

// Composites c over the pixel with straight, not premultiplied, alpha; off-image points and fully
// transparent colours change nothing.
void Image::blend(int x, int y, Rgba c) {
  if (!inside(x, y) || c.a == 0) return;
  Rgba& d = at(x, y);
  // An opaque source or an empty destination needs no mixing, which also keeps oa away from zero
  // in the division below.
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  double sa = c.a / 255.0, da = d.a / 255.0;
  double oa = sa + da * (1 - sa);
  auto mix = [&](uint8_t s, uint8_t t) {
    // Example: half-transparent white (alpha 128) over opaque black gives oa 1 and about 128 in
    // each channel, with alpha staying 255.
    return uint8_t(std::lround((s * sa + t * da * (1 - sa)) / oa));
  };
  d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), uint8_t(std::lround(oa * 255))};
}

namespace {

using Path = std::filesystem::path;

Rgba parse_colour(const std::string& word, const Path& path, int line) {
  // The word transparent gives fully transparent black.
  if (word == "transparent") return {0, 0, 0, 0};
  auto hex = [&](size_t at) {
    return uint8_t(std::strtoul(word.substr(at, 2).c_str(), nullptr, 16));
  };
  bool ok = word.size() == 7 || word.size() == 9;
  ok = ok && word[0] == '#' &&
       std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
  if (!ok) fail(path, line, "colour must be #RRGGBB, #RRGGBBAA or transparent: " + word);
  // The check above runs first, since fail never returns, so hex reads only hex digits.
  // "#FF800080" gives r 255, g 128, b 0, a 128; a six-digit colour is opaque.
  return {hex(1), hex(3), hex(5), word.size() == 9 ? hex(7) : uint8_t(255)};
}

Rgba scale_rgb(Rgba c, double f) {
  // Clamped because an f above 1 would push a channel past 255; alpha is untouched.
  auto s = [&](uint8_t v) { return uint8_t(std::clamp(std::lround(v * f), 0L, 255L)); };
  return {s(c.r), s(c.g), s(c.b), c.a};
}

Rgba toward_white(Rgba c, double f) {
  // An f of 0 keeps the colour and an f of 1 gives white; alpha is kept.
  auto s = [&](uint8_t v) { return uint8_t(std::lround(v + (255 - v) * f)); };
  return {s(c.r), s(c.g), s(c.b), c.a};
}

Rgba lerp(Rgba a, Rgba b, double t) {
  // Interpolates alpha as well, unlike the two helpers above.
  auto m = [&](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Parameters of a drawn picture: "key value..." lines, with the values kept as words.
struct Recipe {
  // Keyed by a line's first word; for a repeated key only the last line is kept.
  std::map<std::string, SourceLine> params;
  std::vector<std::string> grid;  // rows of a "word" block
  Path path;

  const SourceLine* find(const std::string& key) const {
    auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
  }
  // index counts the values after the key: for "size 328 104", index 1 reads 104. An absent key
  // gives the fallback, but a present key with too few values fails.
  double number(const std::string& key, size_t index, double fallback) const {
    auto* l = find(key);
    if (!l) return fallback;
    if (l->words.size() <= index + 1) fail(path, l->number, "missing value for " + key);
    return parse_number(l->words[index + 1], path, l->number);
  }
  Rgba colour(const std::string& key, Rgba fallback) const {
    auto* l = find(key);
    if (!l) return fallback;
    // Exactly one value, so "core #FFFFFF extra" fails instead of ignoring the rest.
    if (l->words.size() != 2) fail(path, l->number, key + " takes one colour");
    return parse_colour(l->words[1], path, l->number);
  }
};

// Ordered 4x4 dither threshold in [0, 1), for crisp pixel-art gradients.
double bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Adding 0.5 keeps every threshold strictly between 0 and 1, so floor(a * 8 + bayer) rounds a
  // fraction up on some pixels and down on others.
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// The title logo: the word grid blown up into chunky letters with a two-tone chrome
// fill, bevelled edges, a dark outline, a drop shadow and an underline streak.
Image draw_logo(const Recipe& r) {
  // Each value falls back to a default when its key is absent, so a logo needs only its word
  // block.
  int w = int(r.number("size", 0, 328)), h = int(r.number("size", 1, 104));
  int sx = int(r.number("scale", 0, 5)), sy = int(r.number("scale", 1, 6));
  int top = int(r.number("top", 0, 30));
  int shear = int(r.number("shear", 0, 0));
  // Reported with 0 as the line, since the grid spans many lines.
  if (r.grid.empty()) fail(r.path, 0, "logo needs a word block");
  int gw = int(r.grid[0].size()), gh = int(r.grid.size());
  for (auto& row : r.grid)
    if (int(row.size()) != gw) fail(r.path, 0, "word rows differ in length");

  int band = gh * sy;
  // Higher rows shift further right, by up to slant pixels, giving an italic lean. Example with 5
  // grid rows, sy 6 and shear 3: band 30, slant 29 / 3 = 9, top row shifted 9 and bottom row 0.
  int slant = shear > 0 ? (band - 1) / shear : 0;
  // Centres the letters plus their lean: w 328, gw 60, sx 5 and slant 9 give (328 - 300 - 9) / 2 =
  // 9.
  int left = (w - gw * sx - slant) / 2;
  std::vector<uint8_t> mask(size_t(w) * h, 0);
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && mask[size_t(y) * w + x]; };
  for (int y = 0; y < band; ++y) {
    int shift = shear > 0 ? (band - 1 - y) / shear : 0;
    for (int x = 0; x < gw * sx; ++x) {
      // Each grid cell becomes an sx by sy block; '.' is background and any other character is
      // ink.
      if (r.grid[size_t(y / sy)][size_t(x / sx)] == '.') continue;
      int px = left + x + shift, py = top + y;
      if (px >= 0 && px < w && py >= 0 && py < h) mask[size_t(py) * w + px] = 1;
    }
  }
  // Radius 1 tests the four direct neighbours; radius 2 widens to |dx| + |dy| <= 3, which is the
  // 5x5 square without its corners.
  auto near = [&](int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (std::abs(dx) + std::abs(dy) <= radius + (radius > 1 ? 1 : 0) && in(x + dx, y + dy)) return true;
    return false;
  };

  Image img(w, h);
  Rgba shadow = r.colour("shadow", {40, 0, 70, 170});
  // The shadow is the mask moved by the offset. It is painted first, so later layers cover it
  // wherever they overlap.
  int shadow_dx = int(r.number("shadow_offset", 0, 4)), shadow_dy = int(r.number("shadow_offset", 1, 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (in(x - shadow_dx, y - shadow_dy)) img.at(x, y) = shadow;

  // Underline streak: brightest in the middle, thinning out to both ends.
  Rgba streak = r.colour("streak", {80, 220, 255, 255});
  int streak_y = top + band + int(r.number("streak_gap", 0, 8));
  int streak_left = left, streak_right = left + gw * sx + slant;
  for (int x = streak_left - 20; x <= streak_right + 20; ++x) {
    // t runs from 0 to 1 over the letters' width plus 20 pixels on each side, so sin(t * pi) is 0
    // at both ends and 1 in the middle.
    double t = (x - (streak_left - 20)) / double(streak_right - streak_left + 40);
    double strength = std::sin(t * M_PI);
    for (int row = 0; row < 4; ++row) {
      bool middle = row == 1 || row == 2;
      // Four rows: the inner two at full strength and the outer two at 40%, with row 1 whitened as
      // a highlight.
      double level = middle ? strength : strength * 0.4;
      Rgba c = row == 1 ? toward_white(streak, 0.6 * strength) : streak;
      // Alpha in eighths keeps the fade in visible steps.
      c.a = uint8_t(std::lround(std::floor(level * 8) / 8 * 255));
      img.blend(x, streak_y + row, c);
    }
  }

  Rgba outline = r.colour("outline", {24, 8, 40, 255});
  Rgba halo = r.colour("halo", {24, 8, 40, 110});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Outline and halo touch only pixels outside the letters; the outline overwrites the shadow,
      // while the halo blends over it.
      if (in(x, y)) continue;
      if (near(x, y, 1)) img.at(x, y) = outline;
      else if (near(x, y, 2)) img.blend(x, y, halo);
    }

  Rgba sky_top = r.colour("fill_top", {255, 255, 230, 255});
  Rgba sky_low = r.colour("fill_upper", {255, 196, 64, 255});
  Rgba ground_top = r.colour("fill_lower", {224, 72, 24, 255});
  Rgba ground_low = r.colour("fill_bottom", {120, 16, 72, 255});
  // The fraction of the letter height where the upper gradient ends and the lower one begins.
  double horizon = r.number("horizon", 0, 0.55);
  for (int y = top; y < top + band; ++y) {
    // t is 0 on the first letter row and 1 on the last.
    double t = (y - top) / double(band - 1);
    Rgba fill = t < horizon ? lerp(sky_top, sky_low, t / horizon)
                            : lerp(ground_top, ground_low, (t - horizon) / (1 - horizon));
    // Quantise the gradient into bands with dithered seams, as pixel art would.
    for (int x = 0; x < w; ++x) {
      if (!in(x, y)) continue;
      Rgba c = fill;
      // Bevel by exposed side, checked in this order: top lightened most, then bottom darkened,
      // left lightened, right darkened. A pixel exposed on several sides takes the first match.
      if (!in(x, y - 1)) c = toward_white(c, 0.55);
      else if (!in(x, y + 1)) c = scale_rgb(c, 0.55);
      else if (!in(x - 1, y)) c = toward_white(c, 0.25);
      else if (!in(x + 1, y)) c = scale_rgb(c, 0.75);
      // Overwrites, so the letters hide the shadow and the streak beneath them.
      img.at(x, y) = c;
    }
  }

  // Star glints on the letters.
  for (auto& [key, line] : r.params) {
    // Every parameter whose key starts with "glint" draws one: for example, "glint2 40 35 4" draws
    // at x 40, y 35 with arms 4 pixels long.
    if (key.rfind("glint", 0) != 0) continue;
    int gx = int(r.number(key, 0, 0)), gy = int(r.number(key, 1, 0));
    int arm = int(r.number(key, 2, 3));
    img.blend(gx, gy, {255, 255, 255, 255});
    for (int d = 1; d <= arm; ++d) {
      // The arms fade linearly: with arm 3, the alphas are 255, 195 and 135.
      uint8_t a = uint8_t(255 - (d - 1) * 180 / arm);
      for (auto [dx, dy] : {std::pair{d, 0}, {-d, 0}, {0, d}, {0, -d}}) img.blend(gx + dx, gy + dy, {255, 255, 255, a});
    }
    // Four dimmer diagonal dots around the centre.
    for (auto [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) img.blend(gx + dx, gy + dy, {255, 255, 220, 140});
  }
  return img;
}

// The sweep: a wall of energy whose crest lies at the front column, with a fading,
// streaked wake behind it. Everything right of the crest is clear.
Image draw_sweep(const Recipe& r, uint32_t seed) {
  int w = int(r.number("size", 0, 184)), h = int(r.number("size", 1, 224));
  // front is the crest's column; by default the picture is 184 wide with the crest at 180.
  double front = r.number("front", 0, 180);
  Rgba core = r.colour("core", {240, 255, 255, 255});
  Rgba glow = r.colour("glow", {64, 224, 255, 255});
  Rgba wake = r.colour("wake", {72, 64, 220, 255});
  Rgba tail = r.colour("tail", {96, 24, 160, 255});
  int sparkles = int(r.number("sparkles", 0, 260));
  // Seeded from the picture name, and random draws are used in a fixed order, row streaks first
  // and then sparkles, so changing h also moves every sparkle.
  Random rng(seed);

  // Per-row streak strength: smoothed random values, so the wake reads as flowing lines.
  std::vector<double> streak(static_cast<size_t>(h));
  {
    std::vector<double> raw(static_cast<size_t>(h));
    for (auto& v : raw) v = rng.unit();
    for (int y = 0; y < h; ++y) {
      double s = 0;
      // Five-row moving average, with the rows beyond each end clamped to the first and last rows.
      for (int k = -2; k <= 2; ++k) s += raw[size_t(std::clamp(y + k, 0, h - 1))];
      streak[size_t(y)] = s / 5;
    }
  }
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    // The crest wobbles a little but never leaves the front by more than two pixels.
    double wobble = 1.4 * std::sin(y * 0.19) + 0.8 * std::sin(y * 0.047 + 1.3);
    // Example: at y 0 the wobble is 0.8 * sin(1.3), about 0.77, so the crest sits at front + 0.77.
    double crest = front + std::clamp(wobble, -2.0, 2.0);
    for (int x = 0; x < w; ++x) {
      double d = crest - x;  // distance behind the crest
      Rgba c;
      double alpha;
      // More than 1.5 pixels right of the crest stays transparent.
      if (d < -1.5) continue;
      // Zones by distance behind the crest: a 2-pixel whitened glow at 0.75, then a 3-pixel opaque
      // core, then a 6.5-pixel fade from glow to wake with alpha falling from 0.9 to 0.575, then
      // the long wake.
      if (d < 0.5) {
        c = toward_white(glow, 0.6);
        alpha = 0.75;
      } else if (d < 3.5) {
        c = core;
        alpha = 1;
      } else if (d < 10) {
        c = lerp(glow, wake, (d - 3.5) / 6.5);
        alpha = 0.9 - (d - 3.5) * 0.05;
      } else {
        // t grows from 0 at 10 pixels behind the crest to about 1 near column 0.
        double t = std::min(1.0, (d - 10) / (front - 10));
        c = lerp(wake, tail, t);
        // Alpha decays over a 30-pixel scale and is brighter on rows with a higher streak value,
        // plus a floor of 0.06 that shrinks to nothing toward the far end.
        alpha = 0.55 * std::exp(-(d - 10) / 30) * (0.4 + 1.2 * streak[size_t(y)]) + 0.06 * (1 - t);
      }
      alpha = std::clamp(alpha, 0.0, 1.0);
      // Eight alpha steps with ordered dithering keep the wake crisp.
      double q = std::floor(alpha * 8 + bayer(x, y)) / 8;
      // Pixels that round down to zero steps stay transparent. Example for alpha 0.55: 4.4 plus
      // the threshold gives 5/8 where the threshold exceeds 0.6, and 4/8 elsewhere.
      if (q <= 0) continue;
      c.a = uint8_t(std::lround(std::min(1.0, q) * 255));
      img.at(x, y) = c;
    }
  }
  for (int i = 0; i < sparkles; ++i) {
    // Sparks land left of front - 8, which keeps them off the crest.
    int x = int(rng.unit() * (front - 8)), y = int(rng.unit() * h);
    double behind = (front - x) / front;
    // A spark at column 0, where behind is 1, is dropped 60% of the time; one near the crest is
    // almost never dropped.
    if (rng.unit() < behind * 0.6) continue;  // fewer sparks far behind the crest
    img.blend(x, y, {255, 255, 255, 255});
    // One spark in four gets a pale cross around it.
    if (rng.unit() < 0.25) {
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) img.blend(x + dx, y + dy, {160, 240, 255, 200});
    }
  }
  return img;
}

// Reads a picture source line by line as a small state machine. "format" sets the output;
// "palette", "pixels" and "word" start blocks; "draw" names a drawing, after which unrecognised
// lines become its parameters. A pixels or word block takes every remaining line of the file, so
// that block has to come last.
Picture load_grid_or_recipe(const Path& path) {
  Picture pic;
  // The output name is the source's file name without its extension.
  pic.name = path.stem().string();
  auto lines = read_source(path);
  enum class Block { none, palette, pixels, word } block = Block::none;
  std::map<char, Rgba> palette;
  std::vector<std::pair<int, std::string>> rows;
  std::string drawing;
  Recipe recipe;
  recipe.path = path;
  bool have_format = false;

  for (auto& l : lines) {
    // read_source drops empty lines, so every line has at least one word.
    const std::string& key = l.words[0];
    if (block == Block::pixels) {
      rows.emplace_back(l.number, l.text);
      continue;
    }
    if (block == Block::word) {
      recipe.grid.push_back(l.text);
      continue;
    }
    if (key == "format") {
      have_format = true;
      std::string f = l.words.size() > 1 ? l.words[1] : "";
      if (f == "png") pic.format = PictureFormat::png;
      else if (f == "tga") pic.format = PictureFormat::tga;
      else if (f == "bmp" && l.words.size() > 2 && l.words[2] == "24") pic.format = PictureFormat::bmp24;
      else if (f == "bmp" && l.words.size() > 2 && l.words[2] == "32") pic.format = PictureFormat::bmp32;
      else if (f == "jpeg") {
        pic.format = PictureFormat::jpeg;
        // Quality is read only in the exact form "jpeg quality N"; otherwise pic.jpeg_quality
        // keeps its default.
        if (l.words.size() == 4 && l.words[2] == "quality") pic.jpeg_quality = int(parse_number(l.words[3], path, l.number));
      } else fail(path, l.number, "format must be png, bmp 24, bmp 32, tga or jpeg [quality N]");
    } else if (key == "palette") {
      block = Block::palette;
    } else if (key == "pixels") {
      block = Block::pixels;
    } else if (key == "word") {
      block = Block::word;
    } else if (key == "draw") {
      if (l.words.size() != 2) fail(path, l.number, "draw takes one recipe name");
      drawing = l.words[1];
    } else if (block == Block::palette && key.size() == 1 && l.words.size() == 2) {
      if (palette.count(key[0])) fail(path, l.number, "palette letter used twice: " + key);
      palette[key[0]] = parse_colour(l.words[1], path, l.number);
    } else if (!drawing.empty()) {
      // After draw, any other line becomes a parameter, stored whole so its line number is still
      // there for errors.
      recipe.params[key] = l;
    } else {
      fail(path, l.number, "unexpected line: " + l.text);
    }
  }
  // Checked after the loop, so format may appear anywhere before a pixels or word block.
  if (!have_format) fail(path, 1, "missing format line");

  if (drawing == "logo") {
    pic.image = draw_logo(recipe);
  } else if (drawing == "sweep") {
    pic.image = draw_sweep(recipe, name_seed(pic.name));
  } else if (!drawing.empty()) {
    fail(path, 1, "unknown drawing: " + drawing);
  } else {
    if (rows.empty()) fail(path, 1, "no pixels");
    // The first row sets the width; every other row must match it, and every character must be a
    // palette letter.
    int w = int(rows[0].second.size());
    pic.image = Image(w, int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
      auto& [number, row] = rows[y];
      if (int(row.size()) != w) fail(path, number, "row is " + std::to_string(row.size()) + " wide, not " + std::to_string(w));
      for (int x = 0; x < w; ++x) {
        auto it = palette.find(row[size_t(x)]);
        if (it == palette.end()) fail(path, number, std::string("letter not in palette: ") + row[size_t(x)]);
        pic.image.at(x, int(y)) = it->second;
      }
    }
  }
  // JPEG and 24-bit BMP write no alpha, so a pixel that isn't opaque would be flattened without
  // notice; the build fails instead.
  bool opaque_only = pic.format == PictureFormat::jpeg || pic.format == PictureFormat::bmp24;
  if (opaque_only)
    for (auto& p : pic.image.pixels)
      if (p.a != 255) fail(path, 1, "this format keeps no transparency, but the picture has some");
  return pic;
}

Bytes encode_bmp(const Image& img, bool with_alpha) {
  // 24-bit: the classic 40-byte header. 32-bit: a version 4 header whose masks say
  // where alpha lives, so every reader keeps the transparency.
  const uint32_t info_size = with_alpha ? 108 : 40;
  const uint32_t offset = 14 + info_size;
  // 24-bit rows are padded to a multiple of 4 bytes, so width 5 gives 15 bytes padded to 16;
  // 32-bit rows are already multiples of 4.
  const uint32_t row_bytes = with_alpha ? uint32_t(img.width) * 4 : (uint32_t(img.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row_bytes * uint32_t(img.height);
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  put_u32(b, offset + data_size);  // the whole file's length
  put_u32(b, 0);
  put_u32(b, offset);
  put_u32(b, info_size);
  put_u32(b, uint32_t(img.width));
  put_u32(b, uint32_t(img.height));  // positive: bottom row first
  put_u16(b, 1);
  put_u16(b, with_alpha ? 32 : 24);
  put_u32(b, with_alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  put_u32(b, data_size);
  put_u32(b, 2835);  // 72 dpi
  put_u32(b, 2835);
  put_u32(b, 0);
  put_u32(b, 0);
  if (with_alpha) {
    // Masks for red, green, blue and alpha, matching the B, G, R, A bytes written below when read
    // as a little-endian word.
    put_u32(b, 0x00FF0000);
    put_u32(b, 0x0000FF00);
    put_u32(b, 0x000000FF);
    put_u32(b, 0xFF000000);
    put_tag(b, "BGRs");  // 'sRGB' read as a little-endian number
    for (int i = 0; i < 12; ++i) put_u32(b, 0);  // end points and gamma, unused for sRGB
  }
  // Rows go out bottom to top, matching the positive height.
  for (int y = img.height - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < img.width; ++x) {
      const Rgba& p = img.at(x, y);
      b.push_back(p.b);
      b.push_back(p.g);
      b.push_back(p.r);
      if (with_alpha) b.push_back(p.a);
    }
    while (b.size() - start < row_bytes) b.push_back(0);
  }
  return b;
}

Bytes encode_tga(const Image& img) {
  Bytes b;
  b.push_back(0);  // no image id
  b.push_back(0);  // no colour map
  b.push_back(2);  // uncompressed true colour
  // Five colour-map bytes, then the x and y origin, which completes the fixed 18-byte header.
  for (int i = 0; i < 5; ++i) b.push_back(0);
  put_u16(b, 0);
  put_u16(b, 0);
  put_u16(b, uint16_t(img.width));
  put_u16(b, uint16_t(img.height));
  b.push_back(32);
  b.push_back(0x28);  // 8 alpha bits, top row first
  // Pixels go out in Image order, which matches the descriptor's top-row-first flag.
  for (auto& p : img.pixels) {
    b.push_back(p.b);
    b.push_back(p.g);
    b.push_back(p.r);
    b.push_back(p.a);
  }
  // Version 2 footer: no extension or developer areas.
  put_u32(b, 0);
  put_u32(b, 0);
  // The signature and its terminating zero byte end the file.
  for (char c : std::string("TRUEVISION-XFILE.")) b.push_back(uint8_t(c));
  b.push_back(0);
  return b;
}

Bytes encode_jpeg(const Image& img, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // libjpeg allocates the output buffer itself; it is copied into bytes and freed after the
  // compressor is destroyed.
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = JDIMENSION(img.width);
  cinfo.image_height = JDIMENSION(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // jpeg_set_defaults resets quality and sampling, so both settings have to come after it.
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Full-resolution colour: small pixel art smears badly with chroma subsampling.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(img.width) * 3);
  // Alpha is dropped: only r, g and b go into each scanline, written one row per call.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < img.width; ++x) {
      const Rgba& p = img.at(x, int(cinfo.next_scanline));
      row[size_t(x) * 3] = p.r;
      row[size_t(x) * 3 + 1] = p.g;
      row[size_t(x) * 3 + 2] = p.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes bytes(out, out + out_size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

}  // namespace

// Every picture source goes through the same loader; the source's own lines decide whether it is a
// grid or a drawing.
Picture load_picture(const std::filesystem::path& source) { return load_grid_or_recipe(source); }

Bytes encode_png(const Image& img) {
  std::vector<unsigned char> rgba;
  rgba.reserve(img.pixels.size() * 4);
  // Packs rows top to bottom as 8-bit RGBA, the layout lodepng::encode takes by default.
  for (auto& p : img.pixels) rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
  std::vector<unsigned char> out;
  unsigned err = lodepng::encode(out, rgba, unsigned(img.width), unsigned(img.height));
  // Encoder errors become SourceError, so the build reports them the same way as source problems.
  if (err) throw SourceError(std::string("PNG encoder: ") + lodepng_error_text(err));
  return out;
}

Bytes encode_picture(const Picture& p) {
  switch (p.format) {
    case PictureFormat::png: return encode_png(p.image);
    case PictureFormat::bmp24: return encode_bmp(p.image, false);
    case PictureFormat::bmp32: return encode_bmp(p.image, true);
    case PictureFormat::tga: return encode_tga(p.image);
    case PictureFormat::jpeg: return encode_jpeg(p.image, p.jpeg_quality);
  }
  // Reached only if format holds none of the five enumerators; the result is then empty.
  return {};
}

}  // namespace kxgen
