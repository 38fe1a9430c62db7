// Ogg Vorbis (libvorbisenc) and MP3 (LAME) encoding of float samples. The generator
// writes DATA with these, and the sound tests make their fixtures with them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxgen {

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One pointer per channel, each to `frames` samples in [-1, 1].
struct PlanarSamples {
  std::span<const float* const> channels;
  size_t frames = 0;
};

struct VorbisSettings {
  int rate = 44100;
  float quality = 0.5f;  // -0.1 to 1
  int serial = 0;        // of the Ogg stream
  std::string title;     // TITLE comment; none when empty
};

struct Mp3Settings {
  int rate = 44100;
  int bitrate = 128;  // kilobits per second
  int quality = 2;    // LAME's algorithm choice, 0 (best) to 9
};

std::vector<uint8_t> encode_vorbis(const PlanarSamples& in, const VorbisSettings& settings);
// One or two channels; the first frame is LAME's Info frame.
std::vector<uint8_t> encode_mp3(const PlanarSamples& in, const Mp3Settings& settings);

}  // namespace kxgen
