// A silent audio device on the headless backend's virtual clock: a voice's position
// advances with the clock, so lengths, pauses, looping and play-to-end can be tested.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/sound_device.h"

namespace kx {

class HeadlessSound final : public SoundDevice {
 public:
  // `clock_ms` is read on every call (the backend's now_ms).
  explicit HeadlessSound(const double& clock_ms) : clock_ms_(clock_ms) {}

  Voice create(std::vector<int16_t>&& samples, int channels) override;
  void play_from_start(Voice voice) override;
  void pause(Voice voice) override;
  void resume(Voice voice) override;
  void stop(Voice voice) override;
  void set_looping(Voice voice, bool on) override;
  void set_volume(Voice voice, float volume) override;
  VoiceState state(Voice voice) override;
  int64_t position(Voice voice) override;
  void release(Voice voice) override;
  void release_when_done(Voice voice) override;
  void release_all() override;
  size_t voice_count() override;

  // --- for tests -------------------------------------------------------------------------
  // Whether the voice is still held (released voices are forgotten).
  bool holds(Voice voice);
  // The held samples, the channel count, volume and looping flag of a held voice.
  const std::vector<int16_t>& samples(Voice voice) const { return voices_.at(voice).samples; }
  int channels(Voice voice) const { return voices_.at(voice).channels; }
  float volume(Voice voice) const { return voices_.at(voice).volume; }
  bool looping(Voice voice) const { return voices_.at(voice).looping; }
  // How many times a voice was started from its beginning.
  int starts(Voice voice) const { return voices_.at(voice).starts; }
  Voice last_created() const { return next_ - 1; }

 private:
  struct V {
    std::vector<int16_t> samples;
    int channels = 1;
    int64_t frames = 0;
    VoiceState state = VoiceState::stopped;
    bool looping = false;
    float volume = 1.0f;
    int64_t base = 0;       // frames into the pass when it last (re)started or paused
    double since_ms = 0;    // clock when playing last began
    bool draining = false;  // released once it stops
    int starts = 0;
  };
  const double& clock_ms_;
  std::unordered_map<Voice, V> voices_;
  Voice next_ = 1;
  size_t draining_ = 0;  // voices waiting to finish

  V* find(Voice voice);
  // Brings a playing voice up to the clock: it stops at its end unless it loops.
  void settle(V& v);
  int64_t elapsed_frames(const V& v) const;
  void reap();
};

}  // namespace kx
