/*
 * Plays the core's sounds through OpenAL behind the SoundDevice interface. open_openal_device
 * opens the default device, makes its context current and hands both to OpenAlDevice, whose
 * destructor takes them down again. Voices are numbered from 1 and kept in a map with the settings
 * their source needs. Nearly every public call first runs reap, so voices let go while playing are
 * freed once they have stopped. lend_source takes a source from the pool, else reclaims the
 * sources of stopped voices, else makes a new one.
 */
#include "platform/backends/desktop/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <unordered_map>
#include <vector>

#include "platform/sound_device.h"

namespace kx {
namespace {

// Each voice owns an OpenAL buffer; a source is lent to it from a pool while it plays or
// pauses, so sounds that are loaded but silent cost no source (OpenAL has few of them).
// A voice let go while playing stays until its source stops; later calls reap it.
class OpenAlDevice final : public SoundDevice {
 public:
  OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    // The query needs a current context, which open_openal_device sets before it builds the
    // device.
    direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
  }

  ~OpenAlDevice() override {
    // Voices and pooled sources go first, while the context is still current; the device closes
    // last.
    release_all();
    if (!free_sources_.empty())
      alDeleteSources(static_cast<ALsizei>(free_sources_.size()), free_sources_.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  Voice create(std::vector<int16_t>&& samples, int channels) override {
    reap();
    std::vector<int16_t> taken = std::move(samples);  // freed on return, once uploaded
    // next_ starts at 1, so 0 never names a voice and tells the caller the sound was refused.
    if ((channels != 1 && channels != 2) || taken.empty()) return 0;
    const size_t bytes = taken.size() * sizeof(int16_t);
    // The size is passed as an ALsizei, an int, so a larger buffer could not be described.
    if (bytes > static_cast<size_t>(INT32_MAX)) return 0;
    // Clears any earlier error so the check below sees only this call's.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, taken.data(),
                 static_cast<ALsizei>(bytes), kSoundRate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    const Voice id = next_++;
    V v;
    v.buffer = buffer;
    v.channels = channels;
    voices_.emplace(id, v);
    return id;
  }

  void play_from_start(Voice voice) override {
    reap();
    V* v = find(voice);
    if (!v) return;
    // Rewinding first makes a voice that is playing or paused start again from its first sample.
    if (!v->source && !lend_source(*v)) return;  // no source to be had: stays silent
    alSourceRewind(v->source);
    alSourcePlay(v->source);
  }

  void pause(Voice voice) override {
    reap();
    V* v = find(voice);
    if (v && v->source && source_state(v->source) == AL_PLAYING) alSourcePause(v->source);
  }

  void resume(Voice voice) override {
    reap();
    V* v = find(voice);
    // Only a paused voice resumes; a stopped one stays silent until play_from_start.
    if (v && v->source && source_state(v->source) == AL_PAUSED) alSourcePlay(v->source);
  }

  void stop(Voice voice) override {
    reap();
    V* v = find(voice);
    if (v && v->source) alSourceStop(v->source);
  }

  void set_looping(Voice voice, bool on) override {
    reap();
    V* v = find(voice);
    if (!v) return;
    // Kept in V so that a source lent later gets the same setting.
    v->looping = on;
    if (v->source) alSourcei(v->source, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
  }

  void set_volume(Voice voice, float volume) override {
    reap();
    V* v = find(voice);
    if (!v) return;
    v->gain = volume;
    if (v->source) alSourcef(v->source, AL_GAIN, volume);
  }

  VoiceState state(Voice voice) override {
    reap();
    V* v = find(voice);
    // An unknown voice, or one whose source was taken back, reads as stopped.
    if (!v || !v->source) return VoiceState::stopped;
    switch (source_state(v->source)) {
      case AL_PLAYING: return VoiceState::playing;
      case AL_PAUSED: return VoiceState::paused;
      default: return VoiceState::stopped;
    }
  }

  int64_t position(Voice voice) override {
    reap();
    V* v = find(voice);
    if (!v || !v->source) return 0;
    ALint offset = 0;
    alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }

  void release(Voice voice) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    // Keeps draining_ equal to the number of draining voices in the map, which reap's early return
    // relies on.
    if (it->second.draining) --draining_;
    free_voice(it->second);
    voices_.erase(it);
    reap();
  }

  void release_when_done(Voice voice) override {
    V* v = find(voice);
    // Marking a voice twice counts it once.
    if (v && !v->draining) {
      v->draining = true;
      ++draining_;
    }
    reap();
  }

  void release_all() override {
    for (auto& [id, v] : voices_) free_voice(v);
    voices_.clear();
    // The pool keeps every source freed here; only the destructor deletes them.
    draining_ = 0;
  }

  size_t voice_count() override {
    reap();
    return voices_.size();
  }

 private:
  struct V {
    ALuint buffer = 0;
    ALuint source = 0;  // 0 while it has none
    int channels = 1;
    bool looping = false;
    float gain = 1.0f;
    bool draining = false;
  };

  ALCdevice* device_;
  ALCcontext* context_;
  bool direct_channels_ = false;
  std::unordered_map<Voice, V> voices_;
  std::vector<ALuint> free_sources_;
  Voice next_ = 1;
  size_t draining_ = 0;

  V* find(Voice voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }

  static ALint source_state(ALuint source) {
    ALint s = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &s);
    return s;
  }

  // Gives a voice a source set up for it; false when OpenAL has none left.
  bool lend_source(V& v) {
    ALuint source = 0;
    // Sources of voices that have stopped go to the pool first, so a new one is made only when
    // every lent source is still playing or paused.
    if (free_sources_.empty()) take_back_idle_sources();
    if (!free_sources_.empty()) {
      source = free_sources_.back();
      free_sources_.pop_back();
    } else {
      // Clears earlier errors so a failed alGenSources is seen.
      alGetError();
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR) return false;
    }
    // Sounds are heard as recorded: no position, no distance, no panning of stereo.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    // Only stereo sounds skip OpenAL's channel mixing; mono sources keep the default.
    if (direct_channels_)
      alSourcei(source, AL_DIRECT_CHANNELS_SOFT, v.channels == 2 ? AL_TRUE : AL_FALSE);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(v.buffer));
    alSourcei(source, AL_LOOPING, v.looping ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, v.gain);
    v.source = source;
    return true;
  }

  void give_back_source(V& v) {
    if (!v.source) return;
    // The source is stopped first because OpenAL refuses to change the buffer of a playing source.
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    free_sources_.push_back(v.source);
    v.source = 0;
  }

  // Sources of voices that have stopped go back to the pool.
  void take_back_idle_sources() {
    for (auto& [id, v] : voices_) {
      if (!v.source) continue;
      const ALint s = source_state(v.source);
      // AL_INITIAL covers a source that was lent or rewound but is not playing.
      if (s == AL_STOPPED || s == AL_INITIAL) give_back_source(v);
    }
  }

  void free_voice(V& v) {
    give_back_source(v);
    alDeleteBuffers(1, &v.buffer);
    v.buffer = 0;
  }

  // Voices that were let go while playing are released once they have stopped.
  void reap() {
    if (draining_ == 0) return;
    for (auto it = voices_.begin(); it != voices_.end();) {
      V& v = it->second;
      // A paused draining voice is freed as well, since only AL_PLAYING keeps it.
      if (v.draining && (!v.source || source_state(v.source) != AL_PLAYING)) {
        free_voice(v);
        // erase returns the next element, so the loop carries on without skipping any.
        it = voices_.erase(it);
        --draining_;
      } else {
        ++it;
      }
    }
  }
};

}  // namespace

std::unique_ptr<SoundDevice> open_openal_device(int& exit_code) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    // Each failure sets its own nonzero exit code; success sets 0.
    exit_code = 111;
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
    // Whatever was opened is closed again before returning, so a failure leaves nothing open.
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    exit_code = 222;
    return nullptr;
  }
  exit_code = 0;
  return std::make_unique<OpenAlDevice>(device, context);
}

}  // namespace kx
