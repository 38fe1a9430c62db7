// Build-time tool: turns a PSF1 console font (gzip or plain) with a unicode table into a
// C++ table of 256 glyphs indexed by byte code.
//
//   psf_to_cpp <font.psf.gz> <height> <symbol> <out.cpp>
//
// Byte codes map to characters as the programs type and print them: ASCII for 32-126,
// Latin-1 for 160-255 (what the keyboard delivers), Windows-1252 for 128-159 and the
// classic code-page symbols for 1-31 and 127. A character the font lacks stays blank.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const uint16_t kLowSymbols[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

const uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint16_t unicode_of(int code) {
  if (code < 32) return kLowSymbols[code];
  if (code == 127) return 0x2302;
  if (code >= 128 && code < 160) return kWindows1252[code - 128];
  return static_cast<uint16_t>(code);
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "psf_to_cpp: %s\n", why.c_str());
  std::exit(1);
}

std::vector<uint8_t> read_gz(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (!f) fail(std::string("cannot open ") + path);
  std::vector<uint8_t> out;
  uint8_t buf[16384];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  const bool bad = n < 0;
  gzclose(f);
  if (bad) fail(std::string("cannot read ") + path);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) fail("usage: psf_to_cpp <font.psf.gz> <height> <symbol> <out.cpp>");
  const std::vector<uint8_t> psf = read_gz(argv[1]);
  const int want_height = std::atoi(argv[2]);

  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) fail("not a PSF1 font");
  const int mode = psf[2];
  const int height = psf[3];
  const int glyphs = (mode & 1) ? 512 : 256;
  if (height != want_height) fail("unexpected glyph height");
  if (!(mode & 2)) fail("font has no unicode table");
  const size_t table_at = 4 + static_cast<size_t>(glyphs) * height;
  if (psf.size() < table_at) fail("font is cut short");

  // Unicode table: per glyph, code points up to 0xFFFF; 0xFFFE starts sequences we skip.
  std::map<uint16_t, int> glyph_of;
  size_t i = table_at;
  for (int g = 0; g < glyphs && i + 1 < psf.size(); ++g) {
    bool in_sequence = false;
    while (i + 1 < psf.size()) {
      const uint16_t u = static_cast<uint16_t>(psf[i] | (psf[i + 1] << 8));
      i += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) in_sequence = true;
      if (!in_sequence) glyph_of.emplace(u, g);
    }
  }

  std::FILE* out = std::fopen(argv[4], "w");
  if (!out) fail(std::string("cannot write ") + argv[4]);
  std::fprintf(out, "// Generated from %s; do not edit.\n#include <cstdint>\n\n", argv[1]);
  std::fprintf(out, "namespace kx::detail {\n\nextern const uint8_t %s[256 * %d];\n", argv[3], height);
  std::fprintf(out, "const uint8_t %s[256 * %d] = {\n", argv[3], height);
  for (int code = 0; code < 256; ++code) {
    const uint16_t u = unicode_of(code);
    auto it = u ? glyph_of.find(u) : glyph_of.end();
    std::fprintf(out, "  ");
    for (int r = 0; r < height; ++r) {
      const int row = it == glyph_of.end() ? 0 : psf[4 + static_cast<size_t>(it->second) * height + r];
      std::fprintf(out, "0x%02X,", row);
    }
    std::fprintf(out, "  // %d\n", code);
  }
  std::fprintf(out, "};\n\n}  // namespace kx::detail\n");
  if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[4]);
  return 0;
}
