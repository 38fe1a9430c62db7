// The game's DATA and shipped SAVE files as the build generates and installs them: every
// file is there, is recognised by the decoder it was made for, loads through the real
// operations at the size the game's rules need, and the save files read as intended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "platform/timing.h"
#include "tests/support/run_headless.h"
#include "tests/support/temp_folder.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kData = fs::path(KX_BINARY_DIR) / "DATA";
const fs::path kSave = fs::path(KX_BINARY_DIR) / "assets" / "SAVE";
const fs::path kPictureSources = fs::path(KX_SOURCE_DIR) / "assets" / "pictures";

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// --- what the game loads ------------------------------------------------------------------

// The decoder that a picture's first bytes choose.
enum class PicturePath { png, bmp, jpeg, general };

PicturePath picture_path(const Bytes& b) {
  static const uint8_t png[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (b.size() >= 8 && std::equal(png, png + 8, b.begin())) return PicturePath::png;
  if (b.size() >= 6 && b[0] == 'B' && b[1] == 'M' && le32(b, 2) == b.size()) return PicturePath::bmp;
  if (b.size() >= 2 && b[0] == 255 && b[1] == 216) return PicturePath::jpeg;
  return PicturePath::general;
}

struct PictureCase {
  const char* name;
  PicturePath path;
  int width, height;
};

// Sizes follow the rules that use the pictures: the ship, shots, asteroids and power-ups
// fill their hit boxes; the boss fills the 17 columns right of x = 303; the logo is 320
// wide plus the 4 columns it is shifted left, and 4 more on the right; the sweep covers
// the screen's 200 rows from y = -12.
const PictureCase kPictures[] = {
    {"KXWI", PicturePath::jpeg, 32, 32},      {"KXLOGO", PicturePath::png, 328, 80},
    {"SS0", PicturePath::png, 14, 14},        {"PHZ", PicturePath::png, 14, 3},
    {"PHZ1", PicturePath::png, 14, 3},        {"A1", PicturePath::png, 16, 16},
    {"A2", PicturePath::bmp, 16, 16},         {"A3", PicturePath::png, 16, 16},
    {"PU01", PicturePath::png, 16, 16},       {"PU02", PicturePath::png, 16, 16},
    {"PU03", PicturePath::png, 16, 16},       {"PU04", PicturePath::png, 16, 16},
    {"PU05", PicturePath::png, 16, 16},       {"PU06", PicturePath::png, 16, 16},
    {"RKT", PicturePath::png, 14, 3},         {"B0", PicturePath::png, 17, 16},
    {"BL", PicturePath::bmp, 14, 3},          {"MIRG", PicturePath::general, 184, 224},
};

enum class Codec { ogg, wav, mp3 };

Codec sound_codec(const Bytes& b) {
  if (b.size() >= 3 && b[0] == 'O' && b[1] == 'g' && b[2] == 'g') return Codec::ogg;
  if (b.size() >= 12 && std::string(b.begin() + 8, b.begin() + 12) == "WAVE") return Codec::wav;
  return Codec::mp3;
}

struct SoundCase {
  const char* name;
  Codec codec;
  double min_seconds, max_seconds;
  bool loops;  // played with loop_sound: its end must run into its start
};

const SoundCase kSounds[] = {
    {"KXTM", Codec::ogg, 15, 40, true},   {"KXGM", Codec::ogg, 15, 40, true},
    {"KXGM1", Codec::ogg, 15, 40, true},  {"KXGM2", Codec::ogg, 15, 40, true},
    {"KXGM3", Codec::ogg, 15, 40, true},  {"VOHU", Codec::ogg, 15, 40, true},
    {"KXBF", Codec::ogg, 15, 40, true},   {"KXSS", Codec::wav, 0.05, 0.4, false},
    {"KXRS", Codec::wav, 0.2, 1.0, false}, {"KXHS", Codec::wav, 0.1, 0.5, false},
    {"KXAS", Codec::wav, 0.2, 1.0, false}, {"KXPS", Codec::wav, 0.2, 1.2, false},
    {"KXDS", Codec::mp3, 1.5, 5, false},  {"KXBW", Codec::mp3, 1.5, 4, false},
    {"KXBL", Codec::mp3, 1.0, 4, false},
    // Plays during the boss fight's 1.99 s pause and must be over before the music starts.
    {"KXBI", Codec::mp3, 0.8, 1.9, false},
};

// --- the readable sources, for comparing what was decoded with what was drawn ----------------

struct Grid {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// The palette and pixel grid of a picture source; empty for a drawn (procedural) one.
Grid read_grid(const std::string& name) {
  std::ifstream in(kPictureSources / (name + ".txt"));
  std::map<char, uint32_t> palette;
  Grid g;
  std::string line;
  enum { header, colours, pixels } part = header;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    if (part == pixels) {
      g.width = int(line.size());
      for (char c : line) g.argb.push_back(palette.at(c));
      ++g.height;
    } else if (line == "palette") {
      part = colours;
    } else if (line == "pixels") {
      part = pixels;
    } else if (part == colours) {
      std::string value = line.substr(2);
      uint32_t argb = 0;
      if (value != "transparent") {
        uint32_t rgb = uint32_t(std::stoul(value.substr(1, 6), nullptr, 16));
        uint32_t alpha = value.size() == 9 ? uint32_t(std::stoul(value.substr(7, 2), nullptr, 16)) : 255;
        argb = alpha << 24 | rgb;
      }
      palette[line[0]] = argb;
    }
  }
  return g;
}

int channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }

// --- running the real operations --------------------------------------------------------------

struct LoadedPicture {
  ImageHandle handle = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  int error = 0;
};

std::map<std::string, LoadedPicture> load_every_picture() {
  std::map<std::string, LoadedPicture> out;
  HeadlessBackend b;
  run_headless(b, [&] {
    set_screen(new_image(320, 200, 32));
    for (const PictureCase& c : kPictures) {
      delay_seconds(0.001);  // a decode moves no clock: this shows the run going on
      LoadedPicture& p = out[c.name];
      p.handle = load_image((kData / c.name).string());
      p.width = image_width(p.handle);
      p.height = image_height(p.handle);
      if (detail::Image* im = detail::image_by_handle(p.handle)) p.argb = im->px;
      p.error = pending_error();
      clear_pending_error();
    }
  });
  return out;
}

struct LoadedSound {
  SoundHandle handle = 0;
  double seconds = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  int error = 0;
};

std::map<std::string, LoadedSound> load_every_sound() {
  std::map<std::string, LoadedSound> out;
  HeadlessBackend b;
  run_headless(b, [&] {
    for (const SoundCase& c : kSounds) {
      delay_seconds(0.001);  // a decode moves no clock: this shows the run going on
      LoadedSound& s = out[c.name];
      s.handle = load_sound((kData / c.name).string());
      s.seconds = sound_length(s.handle);
      if (s.handle > 0) {
        const SoundDevice::Voice v = detail::sound_voice(s.handle);
        s.samples = b.sound_model.samples(v);
        s.channels = b.sound_model.channels(v);
      }
      s.error = pending_error();
      clear_pending_error();
    }
  });
  return out;
}

// --- the folder ---------------------------------------------------------------------------------

TEST(GeneratedData, HoldsExactlyTheGameAssetsWithoutExtensions) {
  std::set<std::string> want;
  for (const PictureCase& c : kPictures) want.insert(c.name);
  for (const SoundCase& c : kSounds) want.insert(c.name);
  std::set<std::string> have;
  for (auto& entry : fs::directory_iterator(kData)) have.insert(entry.path().filename().string());
  EXPECT_EQ(have, want);
}

// --- pictures -----------------------------------------------------------------------------------

TEST(GeneratedPictures, FirstBytesChooseTheDecoderEachWasMadeFor) {
  std::set<PicturePath> covered;
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    const Bytes b = read_all(kData / c.name);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(picture_path(b), c.path);
    covered.insert(picture_path(b));
  }
  // Every path of load_image is exercised by a real asset.
  EXPECT_EQ(covered.size(), 4u);
}

TEST(GeneratedPictures, LoadAtTheSizesTheRulesNeed) {
  const auto loaded = load_every_picture();
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    const LoadedPicture& p = loaded.at(c.name);
    EXPECT_LT(p.handle, -1);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
}

TEST(GeneratedPictures, LosslessFilesDecodeToExactlyTheirSourceGrids) {
  // Catches swapped colour channels, upside-down rows and lost alpha in the writers.
  const auto loaded = load_every_picture();
  int compared = 0;
  for (const PictureCase& c : kPictures) {
    const Grid g = read_grid(c.name);
    if (g.argb.empty() || c.path == PicturePath::jpeg) continue;
    SCOPED_TRACE(c.name);
    const LoadedPicture& p = loaded.at(c.name);
    ASSERT_EQ(p.width, g.width);
    ASSERT_EQ(p.height, g.height);
    for (size_t i = 0; i < g.argb.size(); ++i) {
      if (g.argb[i] >> 24 == 0) {
        // A fully transparent pixel draws nothing, whatever colour it carries.
        EXPECT_EQ(p.argb[i] >> 24, 0u) << "pixel " << i;
      } else {
        EXPECT_EQ(p.argb[i], g.argb[i]) << "pixel " << i;
      }
    }
    ++compared;
  }
  EXPECT_GE(compared, 15);
}

TEST(GeneratedPictures, JpegIconStillLooksLikeItsSource) {
  const auto loaded = load_every_picture();
  const LoadedPicture& p = loaded.at("KXWI");
  const Grid g = read_grid("KXWI");
  ASSERT_EQ(p.argb.size(), g.argb.size());
  double total = 0;
  int worst = 0;
  for (size_t i = 0; i < g.argb.size(); ++i) {
    EXPECT_EQ(p.argb[i] >> 24, 255u);  // an icon without holes
    for (int shift : {16, 8, 0}) {
      int d = std::abs(channel(p.argb[i], shift) - channel(g.argb[i], shift));
      total += d;
      worst = std::max(worst, d);
    }
  }
  EXPECT_LT(total / double(g.argb.size() * 3), 4.0);
  EXPECT_LT(worst, 80);
}

TEST(GeneratedPictures, SpritesAreCutOutAndTheIconIsSolid) {
  const auto loaded = load_every_picture();
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    const auto& px = loaded.at(c.name).argb;
    ASSERT_FALSE(px.empty());
    const bool has_clear = std::any_of(px.begin(), px.end(), [](uint32_t v) { return v >> 24 == 0; });
    const bool has_solid = std::any_of(px.begin(), px.end(), [](uint32_t v) { return v >> 24 == 255; });
    EXPECT_TRUE(has_solid);
    EXPECT_EQ(has_clear, std::string(c.name) != "KXWI");
  }
}

TEST(GeneratedPictures, SweepCrestRunsDownColumn180OfEveryScreenRow) {
  // The sweep clears asteroids left of 180 pixels right of its edge: that is where it must
  // look like a wall, with nothing drawn ahead of it.
  const auto loaded = load_every_picture();
  const LoadedPicture& p = loaded.at("MIRG");
  ASSERT_EQ(p.width, 184);
  for (int y = 12; y < 212; ++y) {  // screen rows 0 to 199 with the sweep at y = -12
    SCOPED_TRACE(y);
    int rightmost = -1;
    bool solid_crest = false;
    for (int x = 0; x < p.width; ++x) {
      uint32_t a = p.argb[size_t(y) * size_t(p.width) + size_t(x)] >> 24;
      if (a > 0) rightmost = x;
      if (a == 255 && x >= 177 && x <= 182) solid_crest = true;
    }
    EXPECT_GE(rightmost, 178);
    EXPECT_LE(rightmost, 183);
    EXPECT_TRUE(solid_crest);
  }
}

TEST(GeneratedPictures, LogoStaysOnScreenAndAboveTheQuitPromptsRow) {
  // Drawn at (-4, 0): columns 4 to 323 are the screen's 0 to 319, rows are the screen's. The
  // title's quit prompt prints in text row 6 (y 80 to 95), which must stay dark to be read;
  // "Press [ENTER]" is at y 152.
  const auto loaded = load_every_picture();
  const LoadedPicture& p = loaded.at("KXLOGO");
  int left = p.width, right = -1, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.argb[size_t(y) * size_t(p.width) + size_t(x)] >> 24) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(left, 4);
  EXPECT_LE(right, 323);
  EXPECT_LT(bottom, 80);
  EXPECT_GT(right - left, 200);  // a logo, not a speck
  EXPECT_GT(bottom, 40);
}

// --- sounds -------------------------------------------------------------------------------------

TEST(GeneratedSounds, FirstBytesChooseTheDecoderEachWasMadeFor) {
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.name);
    const Bytes b = read_all(kData / c.name);
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(sound_codec(b), c.codec);
    switch (c.codec) {
      case Codec::ogg: EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "OggS"); break;
      case Codec::wav: EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF"); break;
      case Codec::mp3: {
        const bool id3 = std::string(b.begin(), b.begin() + 3) == "ID3";
        const bool frame_sync = b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
        EXPECT_TRUE(id3 || frame_sync);
        break;
      }
    }
  }
}

TEST(GeneratedSounds, WavFilesCoverBothDepthsBothLayoutsAndAResampledRate) {
  std::set<int> bits, channels, rates;
  for (const SoundCase& c : kSounds) {
    if (c.codec != Codec::wav) continue;
    SCOPED_TRACE(c.name);
    const Bytes b = read_all(kData / c.name);
    ASSERT_EQ(std::string(b.begin() + 12, b.begin() + 16), "fmt ");
    EXPECT_EQ(le16(b, 20), 1);  // plain PCM
    channels.insert(le16(b, 22));
    rates.insert(int(le32(b, 24)));
    bits.insert(le16(b, 34));
    ASSERT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40) + 44 + (le32(b, 40) & 1), b.size());
    EXPECT_EQ(le32(b, 4) + 8, b.size());
  }
  EXPECT_EQ(bits, (std::set<int>{8, 16}));
  EXPECT_EQ(channels, (std::set<int>{1, 2}));
  EXPECT_EQ(rates, (std::set<int>{22050, 44100}));
}

// The length an Ogg Vorbis file states: the last page's granule position over the rate in
// its identification header.
double ogg_stated_seconds(const Bytes& b) {
  const size_t segments = b[26];
  const size_t packet = 27 + segments;  // first page: the identification header alone
  const uint32_t rate = le32(b, packet + 12);
  size_t last = 0;
  for (size_t at = 0; at + 4 <= b.size(); ++at)
    if (b[at] == 'O' && b[at + 1] == 'g' && b[at + 2] == 'g' && b[at + 3] == 'S') last = at;
  uint64_t granule = 0;
  for (int i = 7; i >= 0; --i) granule = granule << 8 | b[last + 6 + size_t(i)];
  return double(granule) / rate;
}

TEST(GeneratedSounds, LoadThroughLoadSoundAtSensibleLengths) {
  const auto loaded = load_every_sound();
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.name);
    const LoadedSound& s = loaded.at(c.name);
    ASSERT_GT(s.handle, 0);
    EXPECT_EQ(s.error, 0);
    EXPECT_GE(s.seconds, c.min_seconds);
    EXPECT_LE(s.seconds, c.max_seconds);
    const Bytes b = read_all(kData / c.name);
    if (c.codec == Codec::ogg) {
      EXPECT_NEAR(s.seconds, ogg_stated_seconds(b), 0.001);
    }
    if (c.codec == Codec::wav) {
      const double frames = double(le32(b, 40)) / le16(b, 32);
      EXPECT_NEAR(s.seconds, frames / le32(b, 24), 0.001);
    }
  }
}

TEST(GeneratedSounds, AreAudibleAndNeverClip) {
  const auto loaded = load_every_sound();
  for (const SoundCase& c : kSounds) {
    SCOPED_TRACE(c.name);
    const auto& v = loaded.at(c.name).samples;
    ASSERT_FALSE(v.empty());
    int peak = 0;
    double energy = 0;
    for (int16_t x : v) {
      peak = std::max(peak, std::abs(int(x)));
      energy += double(x) * x;
    }
    const double rms = std::sqrt(energy / double(v.size()));
    EXPECT_GT(peak, 8000);       // louder than -12 dB at its peak
    EXPECT_LT(peak, 32000);      // with headroom left after decoding
    EXPECT_GT(rms, 600);         // not a click in a long silence
  }
}

TEST(GeneratedSounds, LoopingTracksRunFromTheirEndIntoTheirStartWithoutAJump) {
  // A jump at the loop point is heard as a click: it must be no bigger than the steps the
  // music makes anyway.
  const auto loaded = load_every_sound();
  for (const SoundCase& c : kSounds) {
    if (!c.loops) continue;
    SCOPED_TRACE(c.name);
    const LoadedSound& s = loaded.at(c.name);
    ASSERT_GT(s.channels, 0);
    const size_t frames = s.samples.size() / size_t(s.channels);
    ASSERT_GT(frames, 1000u);
    for (int ch = 0; ch < s.channels; ++ch) {
      auto at = [&](size_t i) { return int(s.samples[i * size_t(s.channels) + size_t(ch)]); };
      std::vector<int> steps;
      steps.reserve(frames);
      for (size_t i = 0; i + 1 < frames; ++i) steps.push_back(std::abs(at(i + 1) - at(i)));
      std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 95 / 100), steps.end());
      const int typical = steps[steps.size() * 95 / 100];
      EXPECT_LE(std::abs(at(0) - at(frames - 1)), typical) << "channel " << ch;
    }
  }
}

// --- save files -----------------------------------------------------------------------------------

TEST(ShippedSave, FilesHoldExactlyTheirBytes) {
  const Bytes config = read_all(kSave / "CONFIG.CFG");
  EXPECT_EQ(std::string(config.begin(), config.end()), "60,0\r\n");
  const Bytes table = read_all(kSave / "HS.DAT");
  EXPECT_EQ(std::string(table.begin(), table.end()), "0,0,0,\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(table.size(), 25u);
}

TEST(ShippedSave, ConfigReadsAsOnePairAndTheTableAsEmpty) {
  HeadlessBackend b;
  float rate = -1, skip = -1;
  int pairs = 0;
  std::vector<float> scores;
  std::vector<std::string> texts;
  bool table_ended = false;
  int error = 0;
  run_headless(b, [&] {
    // The start-up's reading loop: numbers in pairs until the end of the file.
    open_file((kSave / "CONFIG.CFG").string(), kFileInput, 1);
    while (file_at_end(1) != kTrue && pairs < 10) {
      rate = file_input_number(1);
      if (!error_pending()) skip = file_input_number(1);
      ++pairs;
    }
    close_file(1);
    open_file((kSave / "HS.DAT").string(), kFileInput, 2);
    for (int i = 0; i < 3; ++i) scores.push_back(file_input_number(2));
    for (int i = 0; i < 6; ++i) texts.push_back(file_input_string(2));
    table_ended = file_at_end(2) == kTrue;
    close_file(2);
    error = pending_error();
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(pairs, 1);
  EXPECT_EQ(rate, 60.0f);
  EXPECT_EQ(skip, 0.0f);
  EXPECT_EQ(scores, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(texts, std::vector<std::string>(6));
  EXPECT_TRUE(table_ended);
}

// --- install ----------------------------------------------------------------------------------------

TEST(Install, LaysOutDataAndSaveInTheGameFolder) {
  testing::TempFolder prefix(false);
  const std::string command = "cmake --install \"" + std::string(KX_BINARY_DIR) + "\" --prefix \"" +
                              prefix.path() + "\" --component data > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path root = prefix.path();
  std::set<std::string> installed;
  for (auto& entry : fs::directory_iterator(root / "DATA")) {
    const std::string name = entry.path().filename().string();
    installed.insert(name);
    EXPECT_EQ(read_all(entry.path()), read_all(kData / name)) << name;
  }
  std::set<std::string> built;
  for (auto& entry : fs::directory_iterator(kData)) built.insert(entry.path().filename().string());
  EXPECT_EQ(installed, built);
  EXPECT_EQ(read_all(root / "SAVE" / "CONFIG.CFG"), read_all(kSave / "CONFIG.CFG"));
  EXPECT_EQ(read_all(root / "SAVE" / "HS.DAT"), read_all(kSave / "HS.DAT"));
  std::set<std::string> save;
  for (auto& entry : fs::directory_iterator(root / "SAVE")) save.insert(entry.path().filename().string());
  EXPECT_EQ(save, (std::set<std::string>{"CONFIG.CFG", "HS.DAT"}));
}

}  // namespace
}  // namespace kx
