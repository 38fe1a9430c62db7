/*
 * Models voices without producing sound: a voice's position is base plus the frames elapsed at
 * kSoundRate since since_ms on the shared clock, so nothing has to run between calls. settle
 * brings a playing voice up to the clock only when asked, either stopping it at its end or
 * wrapping it when it loops. Voices handed to release_when_done are counted in draining_ and
 * erased by reap once they no longer play; most calls run reap first.
 */
#include "platform/backends/headless/headless_sound.h"

#include <cmath>

namespace kx {

HeadlessSound::V* HeadlessSound::find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

int64_t HeadlessSound::elapsed_frames(const V& v) const {
  const double ms = clock_ms_ - v.since_ms;
  // A clock at or before since_ms gives 0 frames; otherwise the frame count is rounded down.
  return ms <= 0 ? 0 : static_cast<int64_t>(std::floor(ms * kSoundRate / 1000.0));
}

void HeadlessSound::settle(V& v) {
  if (v.state != VoiceState::playing) return;
  const int64_t at = v.base + elapsed_frames(v);
  if (at < v.frames) return;
  if (v.looping) {
    // Keep the pass position small without moving the voice.
    v.base = at % v.frames;
    v.since_ms = clock_ms_;
  } else {
    v.state = VoiceState::stopped;
    v.base = 0;
  }
}

void HeadlessSound::reap() {
  // The draining_ count lets reap skip the walk over all voices when none is draining.
  if (draining_ == 0) return;
  for (auto it = voices_.begin(); it != voices_.end();) {
    V& v = it->second;
    if (v.draining) settle(v);
    if (v.draining && v.state != VoiceState::playing) {
      it = voices_.erase(it);
      --draining_;
    } else {
      ++it;
    }
  }
}

SoundDevice::Voice HeadlessSound::create(std::vector<int16_t>&& samples, int channels) {
  reap();
  // Any channel count other than 1 or 2, or fewer samples than one frame, returns 0 and leaves the
  // samples untouched; ids start at 1, so 0 never names a voice. A trailing partial frame is
  // dropped by the division below.
  if ((channels != 1 && channels != 2) || samples.size() < static_cast<size_t>(channels)) return 0;
  V v;
  v.frames = static_cast<int64_t>(samples.size()) / channels;
  v.channels = channels;
  v.samples = std::move(samples);
  const Voice id = next_++;
  voices_.emplace(id, std::move(v));
  return id;
}

void HeadlessSound::play_from_start(Voice voice) {
  reap();
  if (V* v = find(voice)) {
    v->state = VoiceState::playing;
    v->base = 0;
    v->since_ms = clock_ms_;
    ++v->starts;
  }
}

void HeadlessSound::pause(Voice voice) {
  reap();
  V* v = find(voice);
  if (!v) return;
  settle(*v);
  if (v->state != VoiceState::playing) return;
  // The position is frozen into base while paused; a looping voice is wrapped into its current
  // pass.
  v->base += elapsed_frames(*v);
  if (v->looping) v->base %= v->frames;
  v->state = VoiceState::paused;
}

void HeadlessSound::resume(Voice voice) {
  reap();
  V* v = find(voice);
  if (!v || v->state != VoiceState::paused) return;
  v->state = VoiceState::playing;
  v->since_ms = clock_ms_;
}

void HeadlessSound::stop(Voice voice) {
  reap();
  if (V* v = find(voice)) {
    v->state = VoiceState::stopped;
    v->base = 0;
  }
}

void HeadlessSound::set_looping(Voice voice, bool on) {
  reap();
  V* v = find(voice);
  if (!v) return;
  settle(*v);
  if (v->state == VoiceState::playing) {
    // Rebase so that the current pass carries on from where it is.
    v->base = (v->base + elapsed_frames(*v)) % v->frames;
    v->since_ms = clock_ms_;
  }
  v->looping = on;
}

void HeadlessSound::set_volume(Voice voice, float volume) {
  reap();
  if (V* v = find(voice)) v->volume = volume;
}

VoiceState HeadlessSound::state(Voice voice) {
  reap();
  V* v = find(voice);
  // An unknown or released voice reads as stopped, and position reports 0 for it.
  if (!v) return VoiceState::stopped;
  settle(*v);
  return v->state;
}

int64_t HeadlessSound::position(Voice voice) {
  reap();
  V* v = find(voice);
  if (!v) return 0;
  settle(*v);
  switch (v->state) {
    case VoiceState::playing: return v->base + elapsed_frames(*v);
    case VoiceState::paused: return v->base;
    default: return 0;
  }
}

void HeadlessSound::release(Voice voice) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) {
    // Releasing a draining voice directly keeps draining_ equal to the number of voices still
    // marked.
    if (it->second.draining) --draining_;
    voices_.erase(it);
  }
  reap();
}

void HeadlessSound::release_when_done(Voice voice) {
  V* v = find(voice);
  // Marking a voice a second time does not count it twice.
  if (v && !v->draining) {
    v->draining = true;
    ++draining_;
  }
  reap();
}

void HeadlessSound::release_all() {
  voices_.clear();
  draining_ = 0;
}

size_t HeadlessSound::voice_count() {
  reap();
  return voices_.size();
}

bool HeadlessSound::holds(Voice voice) {
  reap();
  return find(voice) != nullptr;
}

}  // namespace kx
