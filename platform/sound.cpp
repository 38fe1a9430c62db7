#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/sound_decode.h"
#include "platform/sound_device.h"

namespace kx {
namespace {

struct OpenSound {
  SoundDevice::Voice voice = 0;
  int64_t frames = 0;
};

// Handles count up and are not given again while the program runs (until they wrap
// after 2^31 loads), so a handle kept after close_sound never names a newer sound.
std::unordered_map<SoundHandle, OpenSound> g_sounds;
SoundHandle g_next_handle = 1;

SoundDevice* device() { return has_backend() ? backend().sound() : nullptr; }

// The open sound behind a handle, or error 5 and nullptr. Handle 0 is not looked up.
OpenSound* find(SoundHandle sound) {
  auto it = g_sounds.find(sound);
  if (it == g_sounds.end() || !device()) {
    raise_runtime_error(5);
    return nullptr;
  }
  return &it->second;
}

// Decodes a file and hands its samples to the device; 0 when either fails.
SoundDevice::Voice make_voice(const Text& file_name, int64_t& frames) {
  SoundDevice* dev = device();
  if (!dev || file_name.empty()) return 0;
  try {
    detail::DecodedSound decoded;
    {
      std::vector<uint8_t> bytes;
      if (!detail::read_whole_file(file_name, bytes)) return 0;
      if (!detail::decode_sound(bytes.data(), bytes.size(), decoded)) return 0;
    }
    frames = decoded.frames();
    return dev->create(std::move(decoded.samples), decoded.channels);
  } catch (const std::bad_alloc&) {
    return 0;  // too large to hold: a load failure like any other
  }
}

// play_sound and loop_sound: a paused sound resumes, any other starts from its beginning.
void start(SoundHandle sound, bool looping) {
  if (sound == 0) return;
  OpenSound* s = find(sound);
  if (!s) return;
  SoundDevice& dev = *device();
  dev.set_looping(s->voice, looping);
  if (dev.state(s->voice) == VoiceState::paused)
    dev.resume(s->voice);
  else
    dev.play_from_start(s->voice);
}

// A sound that is still playing when it is let go plays to the end of its current pass.
void let_go(SoundDevice& dev, SoundDevice::Voice voice) {
  if (dev.state(voice) == VoiceState::playing) {
    dev.set_looping(voice, false);
    dev.release_when_done(voice);
  } else {
    dev.release(voice);
  }
}

// The device takes a gain from 0 to 1; anything else is held at the nearer end.
float to_gain(double volume) {
  return std::isnan(volume) ? 0.0f : static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

}  // namespace

namespace detail {

void reset_sounds() {
  g_sounds.clear();
  g_next_handle = 1;
}

void release_all_sounds() {
  if (SoundDevice* dev = device()) dev->release_all();
  g_sounds.clear();
}

SoundDevice::Voice sound_voice(SoundHandle sound) {
  auto it = g_sounds.find(sound);
  return it == g_sounds.end() ? 0 : it->second.voice;
}
}  // namespace detail

SoundHandle load_sound(const Text& file_name) {
  if (detail::inert()) return 0;
  int64_t frames = 0;
  const SoundDevice::Voice voice = make_voice(file_name, frames);
  if (voice == 0) return 0;
  while (g_sounds.count(g_next_handle)) g_next_handle = g_next_handle == INT32_MAX ? 1 : g_next_handle + 1;
  const SoundHandle handle = g_next_handle;
  g_next_handle = handle == INT32_MAX ? 1 : handle + 1;
  g_sounds[handle] = OpenSound{voice, frames};
  return handle;
}

void play_sound(SoundHandle sound) {
  if (detail::inert()) return;
  start(sound, false);
}

void loop_sound(SoundHandle sound) {
  if (detail::inert()) return;
  start(sound, true);
}

void pause_sound(SoundHandle sound) {
  if (detail::inert() || sound == 0) return;
  if (OpenSound* s = find(sound)) device()->pause(s->voice);
}

void stop_sound(SoundHandle sound) {
  if (detail::inert() || sound == 0) return;
  if (OpenSound* s = find(sound)) device()->stop(s->voice);
}

TruthValue sound_paused(SoundHandle sound) {
  if (detail::inert() || sound == 0) return kFalse;
  OpenSound* s = find(sound);
  return s ? truth(device()->state(s->voice) == VoiceState::paused) : kFalse;
}

double sound_length(SoundHandle sound) {
  if (detail::inert() || sound == 0) return 0;
  OpenSound* s = find(sound);
  return s ? static_cast<double>(s->frames) / kSoundRate : 0;
}

void set_sound_volume(SoundHandle sound, double volume) {
  if (detail::inert() || sound == 0) return;
  OpenSound* s = find(sound);
  if (!s) return;
  device()->set_volume(s->voice, to_gain(volume));
}

void close_sound(SoundHandle sound) {
  if (detail::inert() || sound == 0) return;
  OpenSound* s = find(sound);
  if (!s) return;
  const SoundDevice::Voice voice = s->voice;
  g_sounds.erase(sound);
  let_go(*device(), voice);
}

void play_sound_file(const Text& file_name, std::optional<double> volume) {
  if (detail::inert()) return;
  int64_t frames = 0;
  const SoundDevice::Voice voice = make_voice(file_name, frames);
  if (voice == 0) return;
  SoundDevice& dev = *device();
  if (volume) dev.set_volume(voice, to_gain(*volume));
  dev.set_looping(voice, false);
  dev.play_from_start(voice);
  let_go(dev, voice);
}

}  // namespace kx
