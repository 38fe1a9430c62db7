// Decoding of sound files to what the device holds; not for programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound_device.h"
#include "platform/types.h"

namespace kx::detail {

struct DecodedSound {
  std::vector<int16_t> samples;  // interleaved, at kSoundRate
  int channels = 0;              // 1 or 2
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// Decodes a whole file's bytes by their content: "Ogg" at bytes 0 to 2 is Ogg Vorbis,
// "WAVE" at bytes 8 to 11 is WAV, anything else is MP3 when an MPEG audio stream starts at
// its first byte or after ID3v2 tags, a run of zeros before it skipped. Everything comes
// out as 16-bit samples at kSoundRate. False, with `out` empty, when nothing can be
// decoded or the rate lies outside 1000 to 384000 Hz.
bool decode_sound(const uint8_t* data, size_t size, DecodedSound& out);

// The voice behind an open sound's handle, 0 when the handle names none (for tests).
SoundDevice::Voice sound_voice(SoundHandle sound);

}  // namespace kx::detail
