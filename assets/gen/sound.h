// Sounds: note and instrument lists in assets/sounds, a small chiptune synthesiser,
// and the file formats the game reads.
#pragma once
#include <filesystem>
#include <string>

#include "common.h"

namespace kxgen {

enum class SoundFormat { wav, ogg, mp3 };

struct SoundOutput {
  SoundFormat format = SoundFormat::ogg;
  int bits = 16;          // WAV only: 8 or 16
  int channels = 2;       // 1 or 2
  int rate = 44100;       // samples per second
  double quality = 0.5;   // Ogg Vorbis quality, -0.1 to 1
  int bitrate = 128;      // MP3 kilobits per second
};

struct Sound {
  std::string name;
  SoundOutput output;
  bool loop = false;
  std::vector<float> left, right;  // rendered at output.rate, already at the target peak
};

Sound render_sound(const std::filesystem::path& source);
Bytes encode_sound(const Sound& sound);

}  // namespace kxgen
