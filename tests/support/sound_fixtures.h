// Sound files that tests make for themselves: tones, WAV files, a temporary folder.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::testing {

// A folder of its own under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxsnd-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Interleaved sine samples; the right channel of a stereo tone is a fifth above the left,
// so a swap of the channels shows. As fractions of full scale for an amplitude below 1.
inline std::vector<double> fine_tone(int64_t frames, int channels, int rate, double freq = 440,
                                     double amplitude = 0.5) {
  std::vector<double> s(static_cast<size_t>(frames * channels));
  const double pi = std::acos(-1.0);
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double f = c == 0 ? freq : freq * 1.5;
      s[static_cast<size_t>(i * channels + c)] = amplitude * std::sin(2 * pi * f * static_cast<double>(i) / rate);
    }
  return s;
}

// The same tone as 16-bit samples.
inline std::vector<int16_t> tone(int64_t frames, int channels, int rate, double freq = 440,
                                 double amplitude = 16384) {
  const std::vector<double> fine = fine_tone(frames, channels, rate, freq, amplitude);
  std::vector<int16_t> s(fine.size());
  for (size_t i = 0; i < fine.size(); ++i) s[i] = static_cast<int16_t>(std::lround(fine[i]));
  return s;
}

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put_id(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

// How a WAV file stores its samples: integer PCM of 8 (unsigned), 16, 24 or 32 bits, or
// 32-bit float; with the plain or the extensible format header.
struct WavFormat {
  int bits = 16;
  bool floating = false;
  bool extensible = false;
};

// A WAV file around sample bytes already in `format`.
inline std::vector<uint8_t> wav_file(const std::vector<uint8_t>& data, int channels, int rate,
                                     WavFormat format = {}) {
  const uint32_t tag = format.floating ? 3 : 1;
  const uint32_t block = static_cast<uint32_t>(channels * format.bits / 8);
  std::vector<uint8_t> b;
  put_id(b, "RIFF");
  put32(b, static_cast<uint32_t>((format.extensible ? 60 : 36) + data.size()));
  put_id(b, "WAVE");
  put_id(b, "fmt ");
  put32(b, format.extensible ? 40 : 16);
  put16(b, format.extensible ? 0xFFFE : tag);
  put16(b, static_cast<uint32_t>(channels));
  put32(b, static_cast<uint32_t>(rate));
  put32(b, static_cast<uint32_t>(rate) * block);
  put16(b, block);
  put16(b, static_cast<uint32_t>(format.bits));
  if (format.extensible) {
    put16(b, 22);                                   // size of the extension
    put16(b, static_cast<uint32_t>(format.bits));   // valid bits
    put32(b, channels == 1 ? 0x4 : 0x3);            // speaker positions
    put32(b, tag);                                  // sub-format GUID: the tag, then the fixed tail
    const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 12);
  }
  put_id(b, "data");
  put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A canonical PCM WAV file of the samples, at 8 bits (unsigned) or 16 bits.
inline std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, int channels, int rate,
                                      int bits = 16) {
  std::vector<uint8_t> data;
  for (int16_t v : samples) {
    if (bits == 8)
      data.push_back(static_cast<uint8_t>((v >> 8) + 128));
    else
      put16(data, static_cast<uint16_t>(v));
  }
  return wav_file(data, channels, rate, {.bits = bits});
}

// A WAV file of samples given as fractions of full scale, stored at the precision of
// `format` (integers rounded to nearest and held in their range).
inline std::vector<uint8_t> wav_bytes(const std::vector<double>& samples, int channels, int rate,
                                      WavFormat format) {
  std::vector<uint8_t> data;
  for (double x : samples) {
    if (format.floating) {
      const float f = static_cast<float>(x);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      put32(data, bits);
      continue;
    }
    const double full = std::ldexp(1.0, format.bits - 1);
    const int64_t v = std::clamp<int64_t>(std::llround(x * full), static_cast<int64_t>(-full),
                                          static_cast<int64_t>(full) - 1);
    const uint32_t u = format.bits == 8 ? static_cast<uint32_t>(v + 128) : static_cast<uint32_t>(v);
    for (int i = 0; i < format.bits / 8; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  return wav_file(data, channels, rate, format);
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Level of one channel of interleaved samples.
inline double peak(const std::vector<int16_t>& s, int channels, int channel = 0) {
  double p = 0;
  for (size_t i = static_cast<size_t>(channel); i < s.size(); i += static_cast<size_t>(channels))
    p = std::max(p, std::fabs(static_cast<double>(s[i])));
  return p;
}
inline double rms(const std::vector<int16_t>& s, int channels, int channel = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < s.size(); i += static_cast<size_t>(channels)) {
    sum += static_cast<double>(s[i]) * s[i];
    ++n;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}
// Rising zero crossings of one channel: cycles of a tone.
inline int rising_crossings(const std::vector<int16_t>& s, int channels, int channel = 0) {
  int n = 0;
  for (size_t i = static_cast<size_t>(channel + channels); i < s.size(); i += static_cast<size_t>(channels))
    if (s[i - static_cast<size_t>(channels)] < 0 && s[i] >= 0) ++n;
  return n;
}

}  // namespace kx::testing
