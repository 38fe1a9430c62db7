// The rules of the sound operations, written once and run on every audio device: the
// headless model on its virtual clock, and OpenAL Soft in real time.
//
// A test file makes a fixture that derives from ::testing::Test and SoundRig, then
// expands KX_SOUND_SEMANTICS_TESTS(Fixture).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"
#include "platform/sound_device.h"
#include "tests/support/run_headless.h"
#include "tests/support/sound_fixtures.h"

namespace kx::testing {

// A device under test, installed in `backend`, and a way to let time pass for it.
class SoundRig {
 public:
  virtual ~SoundRig() = default;
  HeadlessBackend backend;  // its sound_device is the device under test
  // Lets `ms` of time pass for the device; every expected state and position below follows from
  // the sum of these calls, checked against the tone's 500 ms.
  virtual void advance_ms(double ms) = 0;
  // How far a reported position may stray from the time that passed.
  virtual int64_t slack_frames() const = 0;
};

// Half a second of a mono tone, in a file of its own.
struct SoundScene {
  // 22050 frames at 44100 Hz is exactly 500 ms, the length every timing check below counts
  // against.
  static constexpr int64_t kFrames = 22050;
  SoundRig& rig;
  TempDir dir;
  std::string file;

  // file is built from dir, which works because dir is declared, and so constructed, before file.
  explicit SoundScene(SoundRig& r) : rig(r), file(dir.file("TONE")) {
    write_bytes(file, wav_bytes(tone(kFrames, 1, 44100), 1, 44100));
  }
  SoundDevice& dev() { return *rig.backend.sound_device; }
  // Reads the device's own view of the handle's voice, past the sound layer, so a test sees what
  // the device really does.
  VoiceState state(SoundHandle h) { return dev().state(detail::sound_voice(h)); }
  int64_t pos(SoundHandle h) { return dev().position(detail::sound_voice(h)); }
  // 44.1 frames per millisecond at 44100 Hz: 250 ms gives 11025 frames.
  static int64_t frames_in(double ms) { return std::llround(ms * 44.1); }
  // Passes within rig.slack_frames() either way, so a device running in real time may stray from
  // the requested time by that much.
  void expect_pos(SoundHandle h, double ms, const char* where) {
    EXPECT_NEAR(static_cast<double>(pos(h)), static_cast<double>(frames_in(ms)),
                static_cast<double>(rig.slack_frames()))
        << where;
  }
  // Runs `body` as a program on the rig's backend; the program's end releases every sound.
  void run(const std::function<void()>& body) {
    // The default ending requires the routine to return; an ASSERT inside body leaves only body,
    // so the check after it still runs.
    run_headless(rig.backend, [&] {
      body();
      // Each test must leave no error pending, so a test that provokes one clears it itself.
      EXPECT_EQ(pending_error(), 0);
    });
  }
};

namespace semantics {

inline void play_runs_once_to_its_end(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    ASSERT_GT(h, 0);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    play_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    rig.advance_ms(250);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    s.expect_pos(h, 250, "half way");
    // 750 ms in all, past the 500 ms end, so the voice has stopped by itself.
    rig.advance_ms(500);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    // A sound that has ended is stopped, not paused.
    EXPECT_EQ(sound_paused(h), kFalse);
  });
}

inline void play_on_playing_restarts_and_ends_looping(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    play_sound(h);
    loop_sound(h);
    rig.advance_ms(300);
    s.expect_pos(h, 300, "before the restart");
    // A second play on a playing, looping sound goes back to frame 0 and drops the looping.
    play_sound(h);
    s.expect_pos(h, 0, "right after the restart");
    rig.advance_ms(300);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    rig.advance_ms(400);  // 700 ms after the restart: a looping sound would still play
    EXPECT_EQ(s.state(h), VoiceState::stopped);
  });
}

inline void play_on_paused_resumes(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    play_sound(h);
    rig.advance_ms(200);
    pause_sound(h);
    EXPECT_EQ(sound_paused(h), kTrue);
    const int64_t paused_at = s.pos(h);
    s.expect_pos(h, 200, "when paused");
    rig.advance_ms(300);
    EXPECT_EQ(sound_paused(h), kTrue);
    // While the sound is paused its position stands exactly still, with no slack allowed.
    EXPECT_EQ(s.pos(h), paused_at);
    play_sound(h);
    EXPECT_EQ(sound_paused(h), kFalse);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    rig.advance_ms(150);
    // 200 ms before the pause plus 150 ms after gives 350 ms, or 15435 frames.
    s.expect_pos(h, 350, "150 ms after resuming");
    rig.advance_ms(400);  // 750 ms played in all
    EXPECT_EQ(s.state(h), VoiceState::stopped);
  });
}

inline void play_then_loop_on_paused_restarts_looping(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    play_sound(h);
    rig.advance_ms(300);
    pause_sound(h);
    play_sound(h);
    loop_sound(h);
    s.expect_pos(h, 0, "the pair restarts");
    // 1200 ms is more than two passes; the sound still plays, and its position wraps, so it stays
    // under one pass's length.
    rig.advance_ms(1200);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    EXPECT_LT(s.pos(h), SoundScene::kFrames);
    EXPECT_EQ(sound_paused(h), kFalse);
  });
}

inline void loop_repeats_until_stopped(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    // loop_sound starts a stopped sound as well.
    loop_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    rig.advance_ms(1200);
    EXPECT_EQ(s.state(h), VoiceState::playing);
    stop_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    EXPECT_EQ(sound_paused(h), kFalse);
    rig.advance_ms(100);
    play_sound(h);
    s.expect_pos(h, 0, "after stop, play starts at the beginning");
    rig.advance_ms(700);  // play_sound switched looping off
    EXPECT_EQ(s.state(h), VoiceState::stopped);
  });
}

inline void pause_and_stop_leave_other_states(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    // A pause does nothing to a sound that is not playing, and a stop of a stopped sound is
    // harmless.
    pause_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    EXPECT_EQ(sound_paused(h), kFalse);
    stop_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    play_sound(h);
    rig.advance_ms(300);
    pause_sound(h);
    // A second pause keeps the sound paused.
    pause_sound(h);
    EXPECT_EQ(sound_paused(h), kTrue);
    // A stop of a paused sound clears the paused flag as well.
    stop_sound(h);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
    EXPECT_EQ(sound_paused(h), kFalse);
    play_sound(h);  // a stopped sound starts over; it does not resume
    s.expect_pos(h, 0, "play after stop of a paused sound");
  });
}

inline void close_while_playing_plays_to_its_end(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    play_sound(h);
    rig.advance_ms(100);
    const SoundDevice::Voice v = detail::sound_voice(h);
    // Closing a playing sound frees the handle at once but lets its voice play out.
    close_sound(h);
    EXPECT_EQ(detail::sound_voice(h), 0u);
    EXPECT_EQ(sound_paused(h), kFalse);
    // Error 5 is pending after the close and the query on the closed handle; it is cleared so that
    // run's final check holds.
    EXPECT_EQ(pending_error(), 5);
    clear_pending_error();
    EXPECT_EQ(s.dev().voice_count(), 1u);
    EXPECT_EQ(s.dev().state(v), VoiceState::playing);
    // 100 + 250 = 350 ms, still inside the 500 ms tone, so the voice lives on.
    rig.advance_ms(250);
    EXPECT_EQ(s.dev().state(v), VoiceState::playing);
    EXPECT_EQ(s.dev().voice_count(), 1u);
    // At 750 ms the voice has ended and the device has let it go.
    rig.advance_ms(400);
    EXPECT_EQ(s.dev().voice_count(), 0u);
  });
}

inline void close_while_looping_finishes_the_pass(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    play_sound(h);
    loop_sound(h);
    rig.advance_ms(600);  // 100 ms into the second pass
    close_sound(h);
    // At 800 ms the second pass, which ends at 1000 ms, is still playing.
    rig.advance_ms(200);
    EXPECT_EQ(s.dev().voice_count(), 1u);
    rig.advance_ms(400);  // the pass ended 200 ms ago
    // Looping is not carried past the close: once the pass ends, the voice is gone.
    EXPECT_EQ(s.dev().voice_count(), 0u);
  });
}

inline void close_of_a_silent_sound_releases_it_at_once(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle stopped = load_sound(s.file);
    // A sound that never played is released by the close itself.
    close_sound(stopped);
    EXPECT_EQ(s.dev().voice_count(), 0u);
    const SoundHandle paused = load_sound(s.file);
    play_sound(paused);
    rig.advance_ms(100);
    pause_sound(paused);
    // So is a paused one, without waiting for its remaining 400 ms.
    close_sound(paused);
    EXPECT_EQ(s.dev().voice_count(), 0u);
  });
}

inline void play_sound_file_plays_once_then_lets_go(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    // Starts a voice with no handle of its own; it is still there at 250 ms and gone by 700 ms,
    // past the tone's end.
    play_sound_file(s.file, 0.5);
    ASSERT_EQ(s.dev().voice_count(), 1u);
    rig.advance_ms(250);
    EXPECT_EQ(s.dev().voice_count(), 1u);
    rig.advance_ms(450);
    EXPECT_EQ(s.dev().voice_count(), 0u);
    // Neither a missing file nor an empty name starts a voice, and since run checks that no error
    // is pending, neither raises one.
    play_sound_file(s.dir.file("MISSING"));
    play_sound_file("");
    EXPECT_EQ(s.dev().voice_count(), 0u);
  });
}

inline void handles_name_open_sounds_only(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    // Handle 0 is what a failed load gives: accepted everywhere, doing nothing.
    play_sound(0);
    loop_sound(0);
    pause_sound(0);
    stop_sound(0);
    set_sound_volume(0, 0.5);
    close_sound(0);
    EXPECT_EQ(sound_paused(0), kFalse);
    EXPECT_EQ(sound_length(0), 0.0);
    EXPECT_EQ(pending_error(), 0);

    const SoundHandle a = load_sound(s.file);
    const SoundHandle b = load_sound(s.file);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    // 22050 frames at 44100 Hz make 0.5 seconds, exact in a double.
    EXPECT_EQ(sound_length(a), 0.5);
    close_sound(a);
    const SoundHandle c = load_sound(s.file);
    EXPECT_NE(c, a) << "a closed handle is not given again";

    const std::vector<std::pair<const char*, std::function<void(SoundHandle)>>> ops = {
        {"play_sound", [](SoundHandle h) { play_sound(h); }},
        {"loop_sound", [](SoundHandle h) { loop_sound(h); }},
        {"pause_sound", [](SoundHandle h) { pause_sound(h); }},
        {"stop_sound", [](SoundHandle h) { stop_sound(h); }},
        {"sound_paused", [](SoundHandle h) { EXPECT_EQ(sound_paused(h), kFalse); }},
        {"sound_length", [](SoundHandle h) { EXPECT_EQ(sound_length(h), 0.0); }},
        {"set_sound_volume", [](SoundHandle h) { set_sound_volume(h, 0.5); }},
        {"close_sound", [](SoundHandle h) { close_sound(h); }},
    };
    // Each operation on each bad handle must raise error 5, which is cleared before the next so
    // that one result cannot hide another.
    for (const SoundHandle bad : {a, -1, 7777}) {
      for (const auto& [name, op] : ops) {
        op(bad);
        EXPECT_EQ(pending_error(), 5) << name << " of " << bad;
        clear_pending_error();
      }
    }
    EXPECT_EQ(s.dev().voice_count(), 2u);  // b and c, untouched
  });
}

inline void nothing_happens_while_an_error_is_pending(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle h = load_sound(s.file);
    // With error 53 pending, every sound call below is skipped: no load, no play and no close.
    raise_runtime_error(53);
    EXPECT_EQ(load_sound(s.file), 0);
    play_sound(h);
    play_sound_file(s.file);
    close_sound(h);
    EXPECT_EQ(sound_length(h), 0.0);
    // The skipped calls do not replace the pending 53 with an error of their own.
    EXPECT_EQ(pending_error(), 53);
    clear_pending_error();
    // h was neither closed nor started, so its one voice is still there and stopped.
    EXPECT_EQ(s.dev().voice_count(), 1u);
    EXPECT_EQ(s.state(h), VoiceState::stopped);
  });
}

inline void the_program_end_releases_every_sound(SoundRig& rig) {
  SoundScene s(rig);
  s.run([&] {
    const SoundHandle a = load_sound(s.file);
    const SoundHandle b = load_sound(s.file);
    const SoundHandle c = load_sound(s.file);
    // a loops, b is closed but plays on, and c was never started, so pause_sound on it changes
    // nothing.
    loop_sound(a);
    play_sound(b);
    close_sound(b);  // still playing: waits for its end
    pause_sound(c);
    EXPECT_EQ(s.dev().voice_count(), 3u);
  });
  // Checked after run_headless has returned: the program's end released all three voices,
  // including the looping one and the closed one still playing.
  EXPECT_EQ(s.dev().voice_count(), 0u);
}

}  // namespace semantics
}  // namespace kx::testing

// Hands the fixture itself to the function as its SoundRig, so the fixture must derive from
// SoundRig.
#define KX_SOUND_SEMANTICS_TEST(Fixture, Name, fn) \
  TEST_F(Fixture, Name) { ::kx::testing::semantics::fn(*this); }

// One TEST_F for each function in semantics, each named after it, so every device runs the same
// rules.
#define KX_SOUND_SEMANTICS_TESTS(Fixture)                                                            \
  KX_SOUND_SEMANTICS_TEST(Fixture, PlayRunsOnceToItsEnd, play_runs_once_to_its_end)                  \
  KX_SOUND_SEMANTICS_TEST(Fixture, PlayOnPlayingRestartsAndEndsLooping,                             \
                          play_on_playing_restarts_and_ends_looping)                                \
  KX_SOUND_SEMANTICS_TEST(Fixture, PlayOnPausedResumes, play_on_paused_resumes)                      \
  KX_SOUND_SEMANTICS_TEST(Fixture, PlayThenLoopOnPausedRestartsLooping,                             \
                          play_then_loop_on_paused_restarts_looping)                                \
  KX_SOUND_SEMANTICS_TEST(Fixture, LoopRepeatsUntilStopped, loop_repeats_until_stopped)              \
  KX_SOUND_SEMANTICS_TEST(Fixture, PauseAndStopLeaveOtherStates, pause_and_stop_leave_other_states)  \
  KX_SOUND_SEMANTICS_TEST(Fixture, CloseWhilePlayingPlaysToItsEnd,                                  \
                          close_while_playing_plays_to_its_end)                                     \
  KX_SOUND_SEMANTICS_TEST(Fixture, CloseWhileLoopingFinishesThePass,                                \
                          close_while_looping_finishes_the_pass)                                    \
  KX_SOUND_SEMANTICS_TEST(Fixture, CloseOfASilentSoundReleasesItAtOnce,                             \
                          close_of_a_silent_sound_releases_it_at_once)                              \
  KX_SOUND_SEMANTICS_TEST(Fixture, PlaySoundFilePlaysOnceThenLetsGo,                                \
                          play_sound_file_plays_once_then_lets_go)                                  \
  KX_SOUND_SEMANTICS_TEST(Fixture, HandlesNameOpenSoundsOnly, handles_name_open_sounds_only)         \
  KX_SOUND_SEMANTICS_TEST(Fixture, NothingHappensWhileAnErrorIsPending,                             \
                          nothing_happens_while_an_error_is_pending)                                \
  KX_SOUND_SEMANTICS_TEST(Fixture, TheProgramEndReleasesEverySound,                                 \
                          the_program_end_releases_every_sound)
