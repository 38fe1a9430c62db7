// The headless backend's silent device with a log: every start of a voice from its
// beginning, in order, with the virtual clock and the voice's length, and every voice let
// go. Install it as the backend's sound_device before the run.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/backends/headless/headless_sound.h"
#include "platform/sound_device.h"

namespace kx::testing {

struct SoundLog final : SoundDevice {
  struct Start {
    Voice voice;
    double at_ms;
    int64_t frames;  // the voice's length, which tells a sound played from its file
  };
  HeadlessSound& inner;
  const double& clock;
  std::vector<Start> starts;
  std::vector<Voice> released;
  std::unordered_map<Voice, int64_t> frames_of;

  SoundLog(HeadlessSound& s, const double& c) : inner(s), clock(c) {}

  Voice create(std::vector<int16_t>&& samples, int channels) override {
    const int64_t frames = channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
    const Voice v = inner.create(std::move(samples), channels);
    if (v) frames_of[v] = frames;
    return v;
  }
  void play_from_start(Voice v) override {
    starts.push_back({v, clock, frames_of.count(v) ? frames_of.at(v) : 0});
    inner.play_from_start(v);
  }
  void pause(Voice v) override { inner.pause(v); }
  void resume(Voice v) override { inner.resume(v); }
  void stop(Voice v) override { inner.stop(v); }
  void set_looping(Voice v, bool on) override { inner.set_looping(v, on); }
  void set_volume(Voice v, float volume) override { inner.set_volume(v, volume); }
  VoiceState state(Voice v) override { return inner.state(v); }
  int64_t position(Voice v) override { return inner.position(v); }
  void release(Voice v) override {
    released.push_back(v);
    inner.release(v);
  }
  void release_when_done(Voice v) override {
    released.push_back(v);
    inner.release_when_done(v);
  }
  void release_all() override { inner.release_all(); }
  size_t voice_count() override { return inner.voice_count(); }
};

}  // namespace kx::testing
