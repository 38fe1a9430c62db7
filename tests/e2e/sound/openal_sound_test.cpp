// Sound on OpenAL Soft: the rules of the operations in real time on its null output, and
// what its wave output records when a tone plays at half volume.
//
// Started as "--kx-play-tone FILE VOLUME" the program plays one sound file through the
// default device and ends; the wave-output test runs it so, with OpenAL Soft configured
// for that process alone.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/desktop/openal_device.h"
#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "platform/sound_device.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/sound_semantics.h"

extern char** environ;

namespace kx {
namespace {

using namespace kx::testing;
using namespace std::chrono_literals;

// --- the rules, in real time on the null output ----------------------------------------------

class OpenAlSoundRules : public ::testing::Test, public SoundRig {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    int code = -1;
    device_ = open_openal_device(code);
    ASSERT_TRUE(device_) << "exit code " << code;
    EXPECT_EQ(code, 0);
    backend.sound_device = device_.get();
  }

 public:
  void advance_ms(double ms) override {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
  }
  // The mixer reports positions a mixing period at a time, and its thread may run late.
  int64_t slack_frames() const override { return 4410; }

 protected:
  std::unique_ptr<SoundDevice> device_;
};
KX_SOUND_SEMANTICS_TESTS(OpenAlSoundRules)

TEST_F(OpenAlSoundRules, TheDeviceTakesTheSamplesOver) {
  std::vector<int16_t> samples = tone(44100, 2, 44100);
  const SoundDevice::Voice v = device_->create(std::move(samples), 2);
  EXPECT_NE(v, 0u);
  EXPECT_EQ(samples.capacity(), 0u) << "the decoded samples must not stay in our heap";
  device_->release(v);
  EXPECT_EQ(device_->voice_count(), 0u);
}

TEST_F(OpenAlSoundRules, LoadedSoundsDoNotUseUpSources) {
  // OpenAL has a few hundred sources; loaded sounds that are not heard hold none.
  std::vector<SoundDevice::Voice> voices;
  for (int i = 0; i < 600; ++i) {
    voices.push_back(device_->create(tone(441, 1, 44100), 1));
    ASSERT_NE(voices.back(), 0u) << i;
  }
  for (SoundDevice::Voice v : voices) {
    device_->play_from_start(v);
    ASSERT_EQ(device_->state(v), VoiceState::playing) << v;
    device_->stop(v);
  }
  EXPECT_EQ(device_->voice_count(), 600u);
  device_->release_all();
  EXPECT_EQ(device_->voice_count(), 0u);
}

// --- what the wave output records ------------------------------------------------------------

struct Recording {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<int16_t> samples;
};

// OpenAL Soft's wave writer: RIFF, a fmt chunk (plain or extensible), then data.
bool read_recording(const std::string& path, Recording& r) {
  const std::vector<uint8_t> d = read_bytes(path);
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return false;
  auto le16 = [&](size_t p) { return static_cast<uint32_t>(d[p] | d[p + 1] << 8); };
  auto le32 = [&](size_t p) { return le16(p) | le16(p + 2) << 16; };
  size_t pos = 12;
  while (pos + 8 <= d.size()) {
    const uint32_t size = le32(pos + 4);
    if (std::memcmp(&d[pos], "fmt ", 4) == 0) {
      r.channels = static_cast<int>(le16(pos + 10));
      r.rate = static_cast<int>(le32(pos + 12));
      r.bits = static_cast<int>(le16(pos + 22));
    } else if (std::memcmp(&d[pos], "data", 4) == 0) {
      const size_t n = std::min<size_t>(size, d.size() - pos - 8) / 2;
      r.samples.resize(n);
      std::memcpy(r.samples.data(), &d[pos + 8], n * 2);
      return r.bits == 16;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

// Runs this program again to play `file` at `volume`, with OpenAL Soft reading `conf`.
int play_in_child(const std::string& conf, const std::string& file, double volume) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("ALSOFT_DRIVERS=", 0) == 0 || s.rfind("ALSOFT_CONF=", 0) == 0) continue;
    env.push_back(s);
  }
  env.push_back("ALSOFT_CONF=" + conf);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", flag = "--kx-play-tone", vol = std::to_string(volume);
  std::string path = file;
  char* argv[] = {self.data(), flag.data(), path.data(), vol.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(OpenAlWaveOutput, ATonePlayedAtHalfVolumeIsRecordedAtHalfItsLevelForItsLength) {
  TempDir dir;
  const std::string tone_file = dir.file("TONE");
  const std::string out = dir.file("out.wav");
  const std::string conf = dir.file("alsoft.conf");
  write_bytes(tone_file, wav_bytes(tone(44100, 2, 44100, 440, 16384), 2, 44100));
  const std::string text =
      "[general]\n"
      "drivers=wave\n"
      "channels=stereo\n"
      "sample-type=int16\n"
      "frequency=44100\n"
      "output-limiter=false\n"
      "dither=false\n"
      "hrtf=false\n"
      "stereo-mode=speakers\n"
      "\n[wave]\n"
      "file=" + out + "\n";
  write_bytes(conf, std::vector<uint8_t>(text.begin(), text.end()));

  ASSERT_EQ(play_in_child(conf, tone_file, 0.5), 0);
  Recording r;
  ASSERT_TRUE(read_recording(out, r));
  ASSERT_EQ(r.channels, 2);
  ASSERT_EQ(r.rate, 44100);

  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch == 0 ? "left" : "right");
    // Where the tone is heard: from the first to the last sample above the noise floor.
    int64_t first = -1, last = -1;
    const int64_t frames = static_cast<int64_t>(r.samples.size()) / 2;
    for (int64_t i = 0; i < frames; ++i) {
      if (std::abs(r.samples[static_cast<size_t>(i * 2 + ch)]) > 400) {
        if (first < 0) first = i;
        last = i;
      }
    }
    ASSERT_GE(first, 0) << "nothing was recorded";
    EXPECT_NEAR(static_cast<double>(last - first) / 44100, 1.0, 0.005);
    const std::vector<int16_t> heard(r.samples.begin() + first * 2, r.samples.begin() + (last + 1) * 2);
    EXPECT_NEAR(peak(heard, 2, ch), 8192, 8192 * 0.03);
    EXPECT_NEAR(rms(heard, 2, ch), 8192 / std::sqrt(2.0), 8192 * 0.03);
    EXPECT_NEAR(rising_crossings(heard, 2, ch), ch == 0 ? 440 : 660, 2);
  }
}

// The child side: plays one file through the default device, then closes the device so
// that the recording is complete.
int play_tone(const char* file, double volume) {
  int code = 0;
  std::unique_ptr<SoundDevice> device = open_openal_device(code);
  if (!device) return code;
  HeadlessBackend b;
  b.sound_device = device.get();
  // Not a test: the exit code tells the test that started this process how it went.
  install_backend(b);
  const int rc = run_program_logic([&] {
    const SoundHandle h = load_sound(file);
    if (h <= 0) throw ProgramEnd{3};
    set_sound_volume(h, volume);
    play_sound(h);
    for (int i = 0; i < 1000 && device->state(detail::sound_voice(h)) == VoiceState::playing; ++i)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
  });
  device.reset();
  return rc;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--kx-play-tone") == 0)
    return kx::play_tone(argv[2], std::atof(argv[3]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
