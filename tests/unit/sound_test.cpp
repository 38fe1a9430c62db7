// Sound: the rules of the operations on the headless model, and the decoders on files
// the tests encode themselves (Ogg Vorbis with libvorbisenc, MP3 with LAME, WAV by hand).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include <lodepng.h>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "tests/support/encoded_sounds.h"
#include "tests/support/picture_files.h"
#include "tests/support/run_headless.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/sound_semantics.h"

namespace kx {
namespace {

using namespace kx::testing;

// --- the rules, on the headless model -----------------------------------------------------

class HeadlessSoundRules : public ::testing::Test, public SoundRig {
 public:
  void advance_ms(double ms) override { backend.now_ms += ms; }
  int64_t slack_frames() const override { return 0; }
};
KX_SOUND_SEMANTICS_TESTS(HeadlessSoundRules)

// A tenth of a second of mono tone, as a WAV file in `dir`.
std::string tone_file(const TempDir& dir) {
  const std::string file = dir.file("TONE");
  write_bytes(file, wav_bytes(tone(4410, 1, 44100), 1, 44100));
  return file;
}

TEST(HeadlessSound, VolumeIsHeldBetweenZeroAndOne) {
  HeadlessBackend b;
  TempDir dir;
  const std::string file = tone_file(dir);
  run_headless(b, [&] {
    const SoundHandle h = load_sound(file);
    const SoundDevice::Voice v = detail::sound_voice(h);
    EXPECT_FLOAT_EQ(b.sound_model.volume(v), 1.0f);
    const std::vector<std::pair<double, float>> table = {
        {0.5, 0.5f}, {0.0, 0.0f}, {1.0, 1.0f}, {1.5, 1.0f}, {-0.25, 0.0f}, {std::nan(""), 0.0f}};
    for (auto [given, held] : table) {
      set_sound_volume(h, given);
      EXPECT_FLOAT_EQ(b.sound_model.volume(v), held) << given;
    }
    play_sound_file(file, 0.25);
    EXPECT_FLOAT_EQ(b.sound_model.volume(b.sound_model.last_created()), 0.25f);
    play_sound_file(file);
    EXPECT_FLOAT_EQ(b.sound_model.volume(b.sound_model.last_created()), 1.0f);
    EXPECT_EQ(pending_error(), 0);
  });
}

TEST(HeadlessSound, LoopingFlagFollowsPlayAndLoop) {
  HeadlessBackend b;
  TempDir dir;
  const std::string file = tone_file(dir);
  run_headless(b, [&] {
    const SoundHandle h = load_sound(file);
    const SoundDevice::Voice v = detail::sound_voice(h);
    loop_sound(h);
    EXPECT_TRUE(b.sound_model.looping(v));
    EXPECT_EQ(b.sound_model.starts(v), 1);
    play_sound(h);
    EXPECT_FALSE(b.sound_model.looping(v));
    EXPECT_EQ(b.sound_model.starts(v), 2);
    pause_sound(h);
    loop_sound(h);  // resumes, looping
    EXPECT_TRUE(b.sound_model.looping(v));
    EXPECT_EQ(b.sound_model.starts(v), 2);
  });
}

TEST(HeadlessSound, WithoutADeviceNothingLoads) {
  HeadlessBackend b;
  b.sound_device = nullptr;
  TempDir dir;
  const std::string file = tone_file(dir);
  run_headless(b, [&] {
    EXPECT_EQ(load_sound(file), 0);
    play_sound_file(file);
    EXPECT_EQ(pending_error(), 0);
    play_sound(1);  // no sound is open under any handle
    EXPECT_EQ(pending_error(), 5);
    clear_pending_error();
  });
}

// --- decoders -------------------------------------------------------------------------------

// Loads `bytes` through load_sound and hands back what the model holds.
struct Loaded {
  SoundHandle handle = 0;
  double length = 0;
  std::vector<int16_t> samples;
  int channels = 0;
};

Loaded load_bytes(const std::vector<uint8_t>& bytes) {
  HeadlessBackend b;
  TempDir dir;
  const std::string file = dir.file("SND");
  write_bytes(file, bytes);
  Loaded r;
  run_headless(b, [&] {
    r.handle = load_sound(file);
    EXPECT_EQ(pending_error(), 0);
    if (r.handle <= 0) return;
    r.length = sound_length(r.handle);
    const SoundDevice::Voice v = detail::sound_voice(r.handle);
    r.samples = b.sound_model.samples(v);
    r.channels = b.sound_model.channels(v);
  });
  return r;
}

TEST(SoundDecode, WavIsTakenSampleForSample) {
  struct Case {
    int channels, bits;
  };
  for (const Case c : {Case{1, 16}, Case{2, 16}, Case{1, 8}, Case{2, 8}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.bits << " bits");
    const std::vector<int16_t> src = tone(4410, c.channels, 44100);
    const Loaded r = load_bytes(wav_bytes(src, c.channels, 44100, c.bits));
    ASSERT_GT(r.handle, 0);
    EXPECT_EQ(r.channels, c.channels);
    EXPECT_DOUBLE_EQ(r.length, 0.1);
    std::vector<int16_t> want = src;
    if (c.bits == 8)
      for (int16_t& v : want) v = static_cast<int16_t>((v >> 8) * 256);
    EXPECT_EQ(r.samples, want);
  }
}

// What a sound editor exports: 24 and 32 bits, 32-bit float, with either header. Each
// file holds a tone at its own precision and must come out within one step of the same
// tone stored at 16 bits.
TEST(SoundDecode, WideAndFloatWavMatchTheir16BitEquivalent) {
  struct Case {
    WavFormat format;
    int channels, rate;
  };
  const Case cases[] = {
      {{.bits = 24}, 1, 44100},
      {{.bits = 24}, 2, 44100},
      {{.bits = 32}, 2, 44100},
      {{.bits = 32, .floating = true}, 1, 44100},
      {{.bits = 32, .floating = true}, 2, 44100},
      {{.bits = 24, .extensible = true}, 2, 44100},
      {{.bits = 32, .extensible = true}, 1, 44100},
      {{.bits = 32, .floating = true, .extensible = true}, 2, 44100},
      {{.bits = 24}, 2, 48000},
      {{.bits = 32, .floating = true}, 1, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format.bits << " bits" << (c.format.floating ? " float" : "")
                                      << (c.format.extensible ? " extensible" : "") << ", " << c.channels
                                      << " ch, " << c.rate << " Hz");
    // Near full scale, so that a lost top bit or a wrong scale shows.
    const std::vector<double> src = fine_tone(c.rate / 10, c.channels, c.rate, 440, 0.97);
    const Loaded wide = load_bytes(wav_bytes(src, c.channels, c.rate, c.format));
    const Loaded narrow = load_bytes(wav_bytes(src, c.channels, c.rate, WavFormat{.bits = 16}));
    ASSERT_GT(wide.handle, 0);
    ASSERT_GT(narrow.handle, 0);
    EXPECT_EQ(wide.channels, c.channels);
    EXPECT_DOUBLE_EQ(wide.length, narrow.length);
    ASSERT_EQ(wide.samples.size(), narrow.samples.size());
    // The resampler may spread a difference of one step over its filter's taps.
    const int step = c.rate == 44100 ? 1 : 2;
    int worst = 0;
    for (size_t i = 0; i < wide.samples.size(); ++i)
      worst = std::max(worst, std::abs(wide.samples[i] - narrow.samples[i]));
    EXPECT_LE(worst, step);
  }
}

// Values at the edges of each sample format: the top of the range stays at the top, a
// float beyond full scale is clipped (never wrapped), and halves round.
TEST(SoundDecode, WideAndFloatSamplesRoundAndClip) {
  auto bytes_of = [](std::initializer_list<uint32_t> values, int width) {
    std::vector<uint8_t> b;
    for (uint32_t v : values)
      for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
  };
  auto float_bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  struct Case {
    const char* what;
    WavFormat format;
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"24 bits", {.bits = 24},
       bytes_of({0x7FFFFF, 0x800000, 0x000080, 0x00007F, 0xFFFF80, 0xFFFF7F, 0x123456}, 3),
       {32767, -32768, 1, 0, 0, -1, 0x1234}},
      {"32 bits", {.bits = 32},
       bytes_of({0x7FFFFFFF, 0x80000000, 0x00008000, 0x00007FFF, 0xFFFF8000, 0x12345678}, 4),
       {32767, -32768, 1, 0, 0, 0x1234}},
      {"float", {.bits = 32, .floating = true},
       bytes_of({float_bits(1.0f), float_bits(-1.0f), float_bits(0.5f), float_bits(-0.25f),
                 float_bits(2.0f), float_bits(-3.0f), float_bits(std::nanf("")),
                 float_bits(INFINITY), float_bits(1.5f / 32768)}, 4),
       {32767, -32768, 16384, -8192, 32767, -32768, 0, 32767, 2}},
  };
  for (const Case& c : cases) {
    detail::DecodedSound d;
    const std::vector<uint8_t> file = wav_file(c.data, 1, 44100, c.format);
    ASSERT_TRUE(detail::decode_sound(file.data(), file.size(), d)) << c.what;
    EXPECT_EQ(d.samples, c.expected) << c.what;
  }
}

TEST(SoundDecode, OtherRatesAreResampledTo44100) {
  struct Case {
    const char* format;
    int channels, rate;
    int64_t frames;  // at the file's rate
  };
  const Case cases[] = {{"wav", 1, 22050, 11025}, {"wav", 2, 48000, 24000}, {"wav", 2, 11025, 2756},
                        {"ogg", 2, 22050, 11025}, {"mp3", 1, 22050, 11025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.channels << " ch " << c.rate << " Hz");
    const std::vector<int16_t> src = tone(c.frames, c.channels, c.rate);
    const std::string f = c.format;
    const Loaded r = load_bytes(f == "wav" ? wav_bytes(src, c.channels, c.rate)
                                : f == "ogg" ? ogg_bytes(src, c.channels, c.rate)
                                             : mp3_bytes(src, c.channels, c.rate));
    ASSERT_GT(r.handle, 0);
    EXPECT_EQ(r.channels, c.channels);
    const int64_t want = (c.frames * 44100 + c.rate / 2) / c.rate;
    EXPECT_EQ(static_cast<int64_t>(r.samples.size()) / c.channels, want);
    EXPECT_DOUBLE_EQ(r.length, static_cast<double>(want) / 44100);
    // Still the same tone: pitch and level survive the conversion.
    const double seconds = static_cast<double>(c.frames) / c.rate;
    EXPECT_NEAR(rising_crossings(r.samples, c.channels, 0), 440 * seconds, 2);
    EXPECT_NEAR(rms(r.samples, c.channels, 0), 16384 / std::sqrt(2.0), 16384 * 0.05);
    if (c.channels == 2) {
      EXPECT_NEAR(rising_crossings(r.samples, 2, 1), 660 * seconds, 2);
    }
  }
}

TEST(SoundDecode, OggAndMp3AtTheOutputRate) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << channels << " channels");
    const std::vector<int16_t> src = tone(22050, channels, 44100);
    const Loaded ogg = load_bytes(ogg_bytes(src, channels, 44100));
    ASSERT_GT(ogg.handle, 0);
    EXPECT_EQ(ogg.channels, channels);
    EXPECT_EQ(ogg.samples.size(), src.size());
    EXPECT_DOUBLE_EQ(ogg.length, 0.5);
    EXPECT_NEAR(rising_crossings(ogg.samples, channels), 220, 2);
    EXPECT_NEAR(rms(ogg.samples, channels), 16384 / std::sqrt(2.0), 16384 * 0.05);

    const Loaded mp3 = load_bytes(mp3_bytes(src, channels, 44100));
    ASSERT_GT(mp3.handle, 0);
    EXPECT_EQ(mp3.channels, channels);
    EXPECT_EQ(mp3.samples.size(), src.size());
    EXPECT_NEAR(rising_crossings(mp3.samples, channels), 220, 2);
    EXPECT_NEAR(rms(mp3.samples, channels), 16384 / std::sqrt(2.0), 16384 * 0.05);
  }
}

// The canonical 16-bit mono WAV of `frames` frames, with a field patched.
std::vector<uint8_t> patched_wav(size_t offset, uint32_t value, int bytes) {
  std::vector<uint8_t> w = wav_bytes(tone(441, 1, 44100), 1, 44100);
  for (int i = 0; i < bytes; ++i) w[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  return w;
}

TEST(SoundDecode, WavThatIsNotPlainPcmIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> no_data = wav_bytes(tone(441, 1, 44100), 1, 44100);
  no_data.resize(36);
  no_data[4] = 28;
  std::vector<uint8_t> no_fmt;
  put_id(no_fmt, "RIFF");
  put32(no_fmt, 12);
  put_id(no_fmt, "WAVE");
  put_id(no_fmt, "data");
  put32(no_fmt, 4);
  put32(no_fmt, 0x12345678);
  const Case cases[] = {
      {"16-bit float samples", patched_wav(20, 3, 2)},
      {"64-bit float samples", [] {
         std::vector<uint8_t> w = patched_wav(20, 3, 2);
         w[34] = 64;
         return w;
       }()},
      {"ADPCM", patched_wav(20, 2, 2)},
      {"12 bits", patched_wav(34, 12, 2)},
      {"three channels", patched_wav(22, 3, 2)},
      {"no channels", patched_wav(22, 0, 2)},
      {"rate 0", patched_wav(24, 0, 4)},
      {"big-endian RIFX", patched_wav(0, 0x58464952, 4)},
      {"fmt chunk too short", patched_wav(16, 12, 4)},
      {"no data chunk", no_data},
      {"no fmt chunk", no_fmt},
      {"data chunk of no whole frame", patched_wav(40, 1, 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_bytes(c.bytes).handle, 0) << c.what;
  }
}

TEST(SoundDecode, WavChunksAreWalkedWhateverTheirOrderAndPadding) {
  const std::vector<int16_t> src = tone(1000, 2, 44100);
  const std::vector<uint8_t> plain = wav_bytes(src, 2, 44100);
  // RIFF header, an odd-sized LIST chunk with its pad byte, fmt, a fact chunk, data, then
  // a trailing chunk that runs past the end of the file.
  std::vector<uint8_t> w(plain.begin(), plain.begin() + 12);
  put_id(w, "LIST");
  put32(w, 3);
  w.insert(w.end(), {'a', 'b', 'c', 0});
  w.insert(w.end(), plain.begin() + 12, plain.begin() + 36);  // fmt
  put_id(w, "fact");
  put32(w, 4);
  put32(w, 1000);
  w.insert(w.end(), plain.begin() + 36, plain.end());  // data
  put_id(w, "junk");
  put32(w, 1000000);
  const Loaded r = load_bytes(w);
  ASSERT_GT(r.handle, 0);
  EXPECT_EQ(r.samples, src);

  // The extensible header naming PCM is PCM too.
  std::vector<uint8_t> x(plain.begin(), plain.begin() + 12);
  put_id(x, "fmt ");
  put32(x, 40);
  x.insert(x.end(), plain.begin() + 20, plain.begin() + 36);
  x[20] = 0xFE;
  x[21] = 0xFF;
  put16(x, 22);
  put16(x, 16);
  put32(x, 3);
  const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  x.insert(x.end(), guid, guid + 16);
  x.insert(x.end(), plain.begin() + 36, plain.end());
  const Loaded e = load_bytes(x);
  ASSERT_GT(e.handle, 0);
  EXPECT_EQ(e.samples, src);
}

TEST(SoundDecode, CutWavKeepsTheWholeFramesThatAreThere) {
  const std::vector<int16_t> src = tone(1000, 2, 44100);
  std::vector<uint8_t> w = wav_bytes(src, 2, 44100);
  w.resize(44 + 4 * 300 + 3);  // 300 frames and a part of one more
  const Loaded r = load_bytes(w);
  ASSERT_GT(r.handle, 0);
  EXPECT_EQ(r.samples, std::vector<int16_t>(src.begin(), src.begin() + 600));
  w.resize(30);  // inside the fmt chunk
  EXPECT_EQ(load_bytes(w).handle, 0);
}

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(gen());
  return b;
}

// A 24-bit BMP of flat areas: a band whose pixel bytes FF FB 90 repeat every 3 bytes, which
// reads as an MP3 frame header (MPEG 1 layer III, 128 kb/s, 44100 Hz) that recurs exactly
// where each 417-byte frame ends; then grey, and a white box.
std::vector<uint8_t> flat_bmp() {
  const uint32_t w = 200, h = 100, stride = w * 3;
  std::vector<uint8_t> b = bmp_file(w, h, 24, {});
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = b.data() + 54 + y * stride + x * 3;  // blue, green, red
      const bool box = x >= 120 && x < 180 && y >= 60 && y < 90;
      if (box) px[0] = px[1] = px[2] = 0xFF;
      else if (y < 50) px[0] = 0xFF, px[1] = 0xFB, px[2] = 0x90;
      else px[0] = px[1] = px[2] = 0xC0;
    }
  return b;
}

std::vector<uint8_t> flat_png() {
  const unsigned w = 64, h = 64;
  std::vector<unsigned char> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const bool top = i < rgb.size() / 2;
    rgb[i] = top ? 0x90 : 0xC0;
    rgb[i + 1] = top ? 0xFB : 0xC0;
    rgb[i + 2] = top ? 0xFF : 0xC0;
  }
  std::vector<unsigned char> out;
  EXPECT_EQ(lodepng::encode(out, rgb, w, h, LCT_RGB), 0u);
  return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An ID3v2.3 tag of `size` bytes after its header, all zero.
std::vector<uint8_t> id3v2_tag(uint8_t size) {
  std::vector<uint8_t> t = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, size};
  t.resize(10u + size, 0);
  return t;
}

// `count` zero bytes, as taggers leave them before the first frame.
std::vector<uint8_t> zeros(size_t count) { return std::vector<uint8_t>(count, 0); }
// `bytes` behind an ID3v2 tag and `count` zeros.
std::vector<uint8_t> behind_tag_and_zeros(size_t count, const std::vector<uint8_t>& bytes) {
  return concat(concat(id3v2_tag(100), zeros(count)), bytes);
}

TEST(SoundDecode, FilesThatAreNotSoundsGiveZeroWithoutAnError) {
  auto with_prefix = [](const char* prefix, size_t at, std::vector<uint8_t> b) {
    std::memcpy(b.data() + at, prefix, std::strlen(prefix));
    return b;
  };
  std::string text;
  for (int i = 0; i < 200; ++i) text += "not a sound at all, ";
  const std::vector<int16_t> src = tone(4410, 1, 44100);
  std::vector<uint8_t> ogg_headers_only = ogg_bytes(src, 1, 44100);
  ogg_headers_only.resize(200);
  // The first four bytes of a real frame, then no frame where it ends.
  const std::vector<uint8_t> mp3 = mp3_bytes(src, 1, 44100);
  const std::vector<uint8_t> lone_header = concat({mp3.begin(), mp3.begin() + 4}, random_bytes(4096, 4));
  std::vector<uint8_t> tag_past_the_end = concat(id3v2_tag(100), mp3);
  tag_past_the_end[6] = 0x7F;  // a tag of some 256 MB
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"five bytes", {'a', 'b', 'c', 'd', 'e'}},
      {"eleven bytes", std::vector<uint8_t>(11, 0xFF)},
      {"zeros", std::vector<uint8_t>(4096, 0)},
      {"random bytes", random_bytes(65536, 1)},
      {"a megabyte of random bytes", random_bytes(1 << 20, 5)},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"24-bit BMP with flat areas", flat_bmp()},
      {"PNG", flat_png()},
      {"a lone frame header, then junk", lone_header},
      {"an ID3v2 tag, then junk", concat(id3v2_tag(100), random_bytes(4096, 6))},
      {"an MP3 behind an ID3v2 tag that runs past the end", tag_past_the_end},
      {"zeros, then a picture", concat(zeros(300), flat_bmp())},
      {"an ID3v2 tag and zeros, then junk", behind_tag_and_zeros(300, random_bytes(4096, 8))},
      {"zeros, then a lone frame header and junk", concat(zeros(300), lone_header)},
      {"an ID3v2 tag and zeros, then a lone frame header and junk", behind_tag_and_zeros(2000, lone_header)},
      {"a picture with an MP3 after it", concat(flat_bmp(), mp3)},
      {"Ogg then random bytes", with_prefix("OggS", 0, random_bytes(4096, 2))},
      {"Ogg headers only", ogg_headers_only},
      {"WAVE then random bytes", with_prefix("RIFF", 0, with_prefix("WAVE", 8, random_bytes(4096, 3)))},
  };
  for (const Case& c : cases) EXPECT_EQ(load_bytes(c.bytes).handle, 0) << c.what;

  HeadlessBackend b;
  run_headless(b, [&] {
    EXPECT_EQ(load_sound(""), 0);
    EXPECT_EQ(load_sound("no such file"), 0);
    EXPECT_EQ(pending_error(), 0);
  });
}

// The frames of an MP3 from mp3_bytes at 44100, 22050 or 11025 Hz (MPEG 1, 2 and 2.5): at
// the bit rate LAME takes there each is 417 bytes, 418 with the padding bit. The first is
// LAME's Info frame, which decodes to no samples.
std::vector<std::vector<uint8_t>> mp3_frames(const std::vector<uint8_t>& mp3) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at < mp3.size();) {
    if (mp3.size() - at < 4 || mp3[at] != 0xFF) {
      ADD_FAILURE() << "no frame at " << at;
      break;
    }
    const size_t end = std::min(mp3.size(), at + 417 + (mp3[at + 2] >> 1 & 1));
    frames.emplace_back(mp3.begin() + static_cast<long>(at), mp3.begin() + static_cast<long>(end));
    at = end;
  }
  return frames;
}

// Real MP3s load however short: down to one frame, behind an ID3v2 tag or zeros (or both),
// cut inside a frame, or with an ID3v1 tag after the last frame. Lengths in frames at
// 44100 Hz.
TEST(SoundDecode, ShortAndCutMp3sLoadWithTheirLengths) {
  std::map<int, std::vector<std::vector<uint8_t>>> frames;
  for (int rate : {44100, 22050, 11025}) frames[rate] = mp3_frames(mp3_bytes(tone(rate / 2, 1, rate), 1, rate));
  auto join = [&](int rate, size_t first, size_t count) {
    std::vector<uint8_t> b;
    for (size_t i = first; i < first + count; ++i) b = concat(b, frames[rate].at(i));
    return b;
  };
  std::vector<uint8_t> id3v1(128, 0);
  std::memcpy(id3v1.data(), "TAGtitle", 8);
  std::vector<uint8_t> id3v24_with_footer = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 20};
  id3v24_with_footer.resize(40, 0);
  std::memcpy(id3v24_with_footer.data() + 30, "3DI", 3);
  // Behind the Info frame LAME's delay of 576 frames and the decoder's 529 are dropped.
  constexpr int64_t kTrimmed = 576 + 529;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t frames;
  };
  const Case cases[] = {
      {"whole", join(44100, 0, frames[44100].size()), 22050},
      {"whole, behind an ID3v2 tag", concat(id3v2_tag(100), join(44100, 0, frames[44100].size())), 22050},
      {"Info frame and two frames", join(44100, 0, 3), 2 * 1152 - kTrimmed},
      {"Info frame, two frames and half the third",
       [&] {
         std::vector<uint8_t> b = join(44100, 0, 4);
         b.resize(b.size() - 200);
         return b;
       }(),
       2 * 1152 - kTrimmed},
      {"one frame", join(44100, 1, 1), 1152},
      {"two frames", join(44100, 1, 2), 2 * 1152},
      {"one frame and two stray bytes", concat(join(44100, 1, 1), {0xFF, 0xFB}), 1152},
      {"two frames and an ID3v1 tag", concat(join(44100, 1, 2), id3v1), 2 * 1152},
      {"one frame behind an ID3v2.4 tag with its footer", concat(id3v24_with_footer, join(44100, 1, 1)), 1152},
      {"one MPEG 2 frame at 22050 Hz", join(22050, 1, 1), 576 * 2},
      {"one MPEG 2.5 frame at 11025 Hz", join(11025, 1, 1), 576 * 4},
      {"whole, behind a zero", concat(zeros(1), join(44100, 0, frames[44100].size())), 22050},
      // More zeros than the decoder hunts through for the first frame by itself.
      {"whole, behind an ID3v2 tag and 200000 zeros",
       behind_tag_and_zeros(200000, join(44100, 0, frames[44100].size())), 22050},
      {"two frames behind 200000 zeros", concat(zeros(200000), join(44100, 1, 2)), 2 * 1152},
      {"one frame behind an ID3v2 tag and a zero", behind_tag_and_zeros(1, join(44100, 1, 1)), 1152},
      {"one MPEG 2 frame behind zeros", concat(zeros(37), join(22050, 1, 1)), 576 * 2},
      {"two MPEG 2 frames behind an ID3v2 tag and zeros", behind_tag_and_zeros(700, join(22050, 1, 2)),
       2 * 576 * 2},
      {"one MPEG 2.5 frame behind zeros", concat(zeros(512), join(11025, 1, 1)), 576 * 4},
      {"whole MPEG 2.5 behind an ID3v2 tag and zeros",
       behind_tag_and_zeros(64, join(11025, 0, frames[11025].size())), 11025 / 2 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded r = load_bytes(c.bytes);
    ASSERT_GT(r.handle, 0);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(static_cast<int64_t>(r.samples.size()), c.frames);
    EXPECT_DOUBLE_EQ(r.length, static_cast<double>(c.frames) / 44100);
  }
}

TEST(SoundDecode, CutOggAndMp3NeverGiveMoreThanTheWhole) {
  const std::vector<int16_t> src = tone(8820, 2, 44100);
  for (const auto& [name, whole] : {std::pair{"ogg", ogg_bytes(src, 2, 44100)},
                                    std::pair{"mp3", mp3_bytes(src, 2, 44100)}}) {
    for (size_t cut = 0; cut < whole.size(); cut += 37) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
      detail::DecodedSound d;
      if (detail::decode_sound(part.data(), part.size(), d)) {
        EXPECT_GT(d.frames(), 0) << name << " cut at " << cut;
        EXPECT_LE(d.frames(), 8820) << name << " cut at " << cut;
      } else {
        EXPECT_TRUE(d.samples.empty());
      }
    }
  }
}

// A comment header whose counts or lengths run past its packet is refused before the
// Vorbis decoder sees it (that decoder would read through a null list and crash).
TEST(SoundDecode, OggWithALyingCommentHeaderGivesZero) {
  const std::vector<uint8_t> whole = ogg_bytes(tone(4410, 1, 44100), 1, 44100);
  const uint8_t tag[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
  const auto at = std::search(whole.begin(), whole.end(), std::begin(tag), std::end(tag));
  ASSERT_NE(at, whole.end());
  const size_t vendor = static_cast<size_t>(at - whole.begin()) + 7;
  const uint32_t vendor_length = whole[vendor] | whole[vendor + 1] << 8 | whole[vendor + 2] << 16 |
                                 uint32_t{whole[vendor + 3]} << 24;
  auto with_le32 = [&](size_t where, uint32_t v) {
    std::vector<uint8_t> b = whole;
    for (int i = 0; i < 4; ++i) b[where + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  EXPECT_NE(load_bytes(whole).handle, 0);
  for (const auto& [name, bytes] :
       {std::pair{"comment count", with_le32(vendor + 4 + vendor_length, 0x20000000)},
        std::pair{"vendor length", with_le32(vendor, 0xFFFFFFFF)}}) {
    EXPECT_EQ(load_bytes(bytes).handle, 0) << name;
  }
}

TEST(SoundDecode, FormatIsTakenFromTheContentNotTheName) {
  // An Ogg file that begins with garbage is not Ogg, and an MP3 is found whatever it is
  // called: the decoder is chosen by the first bytes only.
  const std::vector<int16_t> src = tone(4410, 1, 44100);
  std::vector<uint8_t> mp3 = mp3_bytes(src, 1, 44100);
  const Loaded r = load_bytes(mp3);
  EXPECT_GT(r.handle, 0);
  // Behind an ID3v2 tag of 100 bytes, as tagging tools leave it.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
  tagged.resize(110, 0);
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  const Loaded t = load_bytes(tagged);
  ASSERT_GT(t.handle, 0);
  EXPECT_EQ(t.samples, r.samples);
  std::vector<uint8_t> ogg = ogg_bytes(src, 1, 44100);
  ogg[0] = 'X';
  EXPECT_EQ(load_bytes(ogg).handle, 0);
}

TEST(SoundDecode, MoreThanTwoChannelsAreRefused) {
  EXPECT_EQ(load_bytes(ogg_bytes(tone(4410, 3, 44100), 3, 44100)).handle, 0);
}

// WAV at 1000 to 384000 Hz is resampled; a rate outside that is not believed (a file of a
// few kilobytes at 1 Hz would ask for gigabytes, one at millions of Hz for minutes of work).
TEST(SoundDecode, WavRatesFrom1000To384000HzAreResampled) {
  const std::vector<int16_t> src = tone(441, 1, 44100);
  for (uint32_t rate : {1000u, 8000u, 192000u, 384000u}) {
    const std::vector<uint8_t> w = wav_bytes(src, 1, static_cast<int>(rate));
    detail::DecodedSound d;
    ASSERT_TRUE(detail::decode_sound(w.data(), w.size(), d)) << rate;
    EXPECT_EQ(d.frames(), (441 * 44100 + rate / 2) / rate) << rate;
  }
  for (uint32_t rate : {1u, 999u, 384001u, 768000u, 4000000000u}) {
    std::vector<uint8_t> w = wav_bytes(src, 1, 44100);
    for (int i = 0; i < 4; ++i) w[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(rate >> (8 * i));
    EXPECT_EQ(load_bytes(w).handle, 0) << rate;
  }
}

}  // namespace
}  // namespace kx
