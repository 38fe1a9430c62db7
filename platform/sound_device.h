// What an audio device offers the sound operations: voices, each one a buffer of decoded
// samples with its own play state, looping flag and volume.
//
// All calls come from the program thread, the release at the program's end included. None
// of them waits for playback; a device does its mixing on threads of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Every sound is held at this rate, as signed 16-bit samples.
inline constexpr int kSoundRate = 44100;

enum class VoiceState { stopped, playing, paused };

class SoundDevice {
 public:
  using Voice = uint32_t;  // 0 names no voice

  virtual ~SoundDevice() = default;

  // Makes a voice from interleaved samples (1 or 2 channels, kSoundRate). The samples
  // are taken over: once the device holds them, the vector's memory is released, so
  // the sound lives only once, in the device. 0 when the device cannot hold them.
  virtual Voice create(std::vector<int16_t>&& samples, int channels) = 0;

  // Starts from the first sample, whatever the state was.
  virtual void play_from_start(Voice voice) = 0;
  // A playing voice pauses; otherwise nothing.
  virtual void pause(Voice voice) = 0;
  // A paused voice plays on from where it paused; otherwise nothing.
  virtual void resume(Voice voice) = 0;
  // A playing or paused voice stops; the next start is from the first sample.
  virtual void stop(Voice voice) = 0;
  virtual void set_looping(Voice voice, bool on) = 0;
  // Linear gain, 0 to 1.
  virtual void set_volume(Voice voice, float volume) = 0;

  // A voice that played to its end without looping is stopped.
  virtual VoiceState state(Voice voice) = 0;
  // Frames into the current pass (0 when stopped).
  virtual int64_t position(Voice voice) = 0;

  // Releases the voice now, silencing it.
  virtual void release(Voice voice) = 0;
  // Releases the voice once it no longer plays; a stopped or paused voice at once.
  virtual void release_when_done(Voice voice) = 0;
  // Releases every voice now (program end).
  virtual void release_all() = 0;
  // Voices still held, those waiting to finish included.
  virtual size_t voice_count() = 0;
};

}  // namespace kx
