// A backend without a window or sound card, for tests: a virtual clock that makes every
// wait instant, scripted key events at given moments, captured frames and scripted
// answers to error reports. On the virtual clock a wait that nothing will end would run
// for ever at full speed, so a program that goes astray is stopped at a bound of its clock.
// It cannot stop a program that loops without calling the backend or an operation.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/headless_sound.h"

namespace kx {

struct CapturedFrame {
  int w = 0, h = 0;
  double at_ms = 0;
  std::vector<uint32_t> pixels;
  uint32_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

struct ErrorReport {
  std::string caption;
  std::string text;
  bool critical = false;
  double at_ms = 0;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- script --------------------------------------------------------------------------
  // Delivers `event` once the virtual clock reaches `at_ms`.
  void key_at(double at_ms, const KeyEvent& event);
  // A press at `at_ms` and its release 1 ms later.
  void tap_at(double at_ms, int scan, int ch);
  // Types the characters of `text` (one tap each, `gap_ms` apart, with the scan code of
  // its key on a US keyboard) from `at_ms` on; '\r' is Enter, '\b' Backspace. Returns
  // the time after the last key.
  double type_at(double at_ms, const std::string& text, double gap_ms = 5);
  // Answers for the next error reports, in order; once used up, `default_answer`.
  std::deque<DialogAnswer> answers;
  DialogAnswer default_answer = DialogAnswer::no;
  // Keep at most this many of the latest frames in `frames` (all are counted).
  size_t keep_frames = 8;
  // Called on every presented frame, before it is stored (optional).
  std::function<void(const CapturedFrame&)> on_frame;

  // --- clock ---------------------------------------------------------------------------
  double now_ms = 0;                  // virtual monotonic time
  double midnight_offset_s = 43200;   // seconds since midnight at now_ms = 0
  double yield_ms = 1;                // how far a yield moves the clock
  // How far the clock moves at most in one step of a wait for a key press, so that a
  // test's own sleep_ms sees the wait go by.
  double key_wait_step_ms = 9;

  // --- bounds --------------------------------------------------------------------------
  // A program astray (a loop or a wait that no scripted key and no frame hook will end) is
  // stopped with request_stop, and `astray` says what it was doing: once the clock passes
  // `virtual_limit_ms`, or once it has waited `idle_key_wait_limit_ms` in all for a key press
  // while none was scripted and none came. Bounds of the clock, so that the stop comes at
  // the same moment on a slow machine as on a fast one. The tests' longest program runs 18 s
  // of the clock (a long fight raises the bound) and waits at most 2 s for a key.
  double virtual_limit_ms = 60e3;
  double idle_key_wait_limit_ms = 20e3;
  // Real seconds that the runner of the program (run_headless) lets it go on while neither
  // the clock nor the frame count moves, for a program stuck where the clock does not move.
  // A stall, not a total, so that a slow or busy machine does not fail a correct program. The
  // longest stretch without either in the tests is decoding the longest sound: well under a
  // second on an idle machine, with or without AddressSanitizer, and a few seconds when the
  // program is let run only 3 ms of every 100 ms; a stuck program still fails in seconds.
  double stall_limit_s = 15;
  std::string astray;  // empty while the program keeps within its bounds
  // Stops the program for `why` (the first reason stands).
  void give_up(const std::string& why);
  // Where the program stands: the clock, the frames and the last kind of wait.
  std::string whereabouts() const;
  // Changes whenever the clock or the frame count has moved; safe to read from any thread
  // (the clock and the frames belong to the program thread).
  uint64_t progress() const { return progress_.load(std::memory_order_relaxed); }

  // --- what happened -------------------------------------------------------------------
  std::deque<CapturedFrame> frames;
  uint64_t frame_count = 0;
  std::vector<ErrorReport> reports;
  std::string title = "Untitled";
  bool icon_set = false;
  bool icon_builtin = false;
  int icon_w = 0, icon_h = 0;
  int full_screen_mode = -1;
  bool pointer_hidden = false;
  double slept_ms = 0;

  // --- Backend -------------------------------------------------------------------------
  double monotonic_ms() override {
    note_progress();
    return now_ms;
  }
  double seconds_since_midnight() override;
  void sleep_ms(double ms) override;
  void yield_slice() override;
  void wait_for_key_press(uint64_t presses_seen, double ms) override;
  DialogAnswer error_report(const std::string& caption, const std::string& text,
                            bool critical) override;
  void present(const uint32_t* pixels, int w, int h) override;
  void set_title(const std::string& t) override { title = t; }
  void set_icon(const uint32_t* pixels, int w, int h) override;
  void set_full_screen(int mode) override { full_screen_mode = mode; }
  void hide_pointer() override { pointer_hidden = true; }
  SoundDevice* sound() override { return sound_device; }

  // The silent sound model on the virtual clock, handed out by sound() by default.
  HeadlessSound sound_model{now_ms};
  // The audio device (nullptr: a program without sound).
  SoundDevice* sound_device = &sound_model;

  // Whether scripted keys are still waiting to be delivered.
  bool keys_pending() const { return !script_.empty(); }

 private:
  struct Scripted {
    double at_ms;
    uint64_t seq;
    KeyEvent event;
  };
  std::vector<Scripted> script_;  // kept sorted by (at_ms, seq)
  uint64_t seq_ = 0;
  void deliver_due();

  enum class Wait { none, sleep, yield, key };
  Wait last_wait_ = Wait::none;
  uint64_t idle_presses_ = 0;  // the presses a key wait last saw
  double idle_key_wait_ms_ = 0;
  void check_clock();

  // Tests may move now_ms themselves, so a move is noted wherever the backend meets the clock.
  std::atomic<uint64_t> progress_{0};
  double noted_ms_ = 0;
  uint64_t noted_frames_ = 0;
  void note_progress();
};

}  // namespace kx
