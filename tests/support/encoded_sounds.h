// Ogg Vorbis and MP3 files of given samples, made with the generator's encoders (link
// kx_audio_encoders).
#pragma once
#include <cstdint>
#include <vector>

#include "assets/gen/encoders.h"

namespace kx::testing {

// The encoders take one float plane per channel; 32768 maps full scale to 1.
struct Planes {
  Planes(const std::vector<int16_t>& s, int channels)
      : frames(s.size() / static_cast<size_t>(channels)), data(static_cast<size_t>(channels)) {
    for (size_t c = 0; c < data.size(); ++c) {
      for (size_t i = 0; i < frames; ++i)
        data[c].push_back(static_cast<float>(s[i * data.size() + c]) / 32768.0f);
      pointers.push_back(data[c].data());
    }
  }
  kxgen::PlanarSamples samples() const { return {pointers, frames}; }

  size_t frames;
  std::vector<std::vector<float>> data;
  std::vector<const float*> pointers;
};

inline std::vector<uint8_t> ogg_bytes(const std::vector<int16_t>& s, int channels, int rate) {
  return kxgen::encode_vorbis(Planes(s, channels).samples(),
                              {.rate = rate, .quality = 0.5f, .serial = 7, .title = ""});
}

// With LAME's info tag in the first frame, so a gapless decoder gives back exactly the
// samples that went in.
inline std::vector<uint8_t> mp3_bytes(const std::vector<int16_t>& s, int channels, int rate) {
  return kxgen::encode_mp3(Planes(s, channels).samples(), {.rate = rate, .bitrate = 128, .quality = 5});
}

}  // namespace kx::testing
