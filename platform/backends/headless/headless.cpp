/*
 * Runs a program on a virtual clock: every sleep, yield and key wait moves now_ms forward instead
 * of waiting, then delivers the scripted key events that have fallen due and checks the clock's
 * bounds. Key events wait in script_, sorted by time and then by the order they were scripted;
 * frames and error reports are recorded for tests to read. note_progress bumps an atomic counter
 * whenever the clock or the frame count has moved, so that another thread can tell a stall from
 * progress, and give_up keeps the first reason and requests a stop.
 */
#include "platform/backends/headless/headless.h"

#include <algorithm>
#include <cstdio>

#include "platform/backends/us_layout.h"
#include "platform/core.h"

namespace kx {

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::key_at(double at_ms, const KeyEvent& event) {
  Scripted s{at_ms, seq_++, event};
  // Every new event has a higher seq than any event already queued, so upper_bound places it after
  // all events scripted for the same moment.
  auto pos = std::upper_bound(script_.begin(), script_.end(), s, [](const Scripted& a, const Scripted& b) {
    return a.at_ms < b.at_ms || (a.at_ms == b.at_ms && a.seq < b.seq);
  });
  script_.insert(pos, s);
}

void HeadlessBackend::tap_at(double at_ms, int scan, int ch) {
  key_at(at_ms, KeyEvent{true, scan, ch});
  key_at(at_ms + 1, KeyEvent{false, scan, 0});
}

double HeadlessBackend::type_at(double at_ms, const std::string& text, double gap_ms) {
  double t = at_ms;
  for (unsigned char c : text) {
    // A character that no US key types still gets a tap, with scan code 0. For example, "ab" at
    // 100 ms with a 5 ms gap taps at 100 and 105 and returns 110.
    tap_at(t, us_scan_code(c), c);
    t += gap_ms;
  }
  return t;
}

double HeadlessBackend::seconds_since_midnight() {
  note_progress();
  return midnight_offset_s + now_ms / 1000.0;
}

void HeadlessBackend::note_progress() {
  // Called on every clock read and every frame; counting only real moves keeps progress unchanged
  // while the program is stuck.
  if (now_ms == noted_ms_ && frame_count == noted_frames_) return;
  noted_ms_ = now_ms;
  noted_frames_ = frame_count;
  progress_.fetch_add(1, std::memory_order_relaxed);
}

void HeadlessBackend::deliver_due() {
  size_t n = 0;
  while (n < script_.size() && script_[n].at_ms <= now_ms) ++n;
  if (n == 0) return;
  // The due events are copied out and removed from the script before any of them is fed.
  std::vector<Scripted> due(script_.begin(), script_.begin() + static_cast<long>(n));
  script_.erase(script_.begin(), script_.begin() + static_cast<long>(n));
  for (const auto& s : due) feed_key_event(s.event);
}

namespace {

std::string seconds_of(double ms) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g s", ms / 1000.0);
  return buf;
}

}  // namespace

void HeadlessBackend::give_up(const std::string& why) {
  // Later reasons are dropped, but each call still requests a stop.
  if (astray.empty()) astray = why;
  request_stop();
}

std::string HeadlessBackend::whereabouts() const {
  const char* wait = last_wait_ == Wait::key     ? "the last wait one for a key press"
                     : last_wait_ == Wait::sleep ? "the last wait a sleep"
                     : last_wait_ == Wait::yield ? "the last wait a yield"
                                                 : "no wait yet";
  char buf[200];
  std::snprintf(buf, sizeof buf, "at %.3f s on the virtual clock, after %llu frames, %s, %zu scripted keys left",
                now_ms / 1000.0, static_cast<unsigned long long>(frame_count), wait, script_.size());
  return buf;
}

void HeadlessBackend::check_clock() {
  note_progress();
  if (now_ms > virtual_limit_ms)
    give_up("the virtual clock passed " + seconds_of(virtual_limit_ms) + ": " + whereabouts());
}

void HeadlessBackend::sleep_ms(double ms) {
  if (ms > 0) {
    now_ms += ms;
    slept_ms += ms;
  }
  last_wait_ = Wait::sleep;
  deliver_due();
  check_clock();
}

void HeadlessBackend::yield_slice() {
  now_ms += yield_ms;
  last_wait_ = Wait::yield;
  deliver_due();
  check_clock();
}

// Straight to the next scripted event when it comes before the step ends: a press is
// seen at the moment it is scripted for.
void HeadlessBackend::wait_for_key_press(uint64_t presses_seen, double ms) {
  // A press since the last wait, or one still to come, ends an idle stretch.
  const bool idle = script_.empty() && presses_seen == idle_presses_;
  idle_presses_ = presses_seen;
  if (!idle) idle_key_wait_ms_ = 0;
  double step = std::min(ms, key_wait_step_ms);
  // The step is shortened so that the clock lands exactly on the next scripted event. For example,
  // at 100 ms with the next event at 104, a 9 ms step and a 50 ms wait, the step is 4.
  if (!script_.empty()) step = std::min(step, std::max(0.0, script_.front().at_ms - now_ms));
  sleep_ms(step);
  // sleep_ms recorded a sleep; this is overwritten afterwards so that whereabouts reports a key
  // wait.
  last_wait_ = Wait::key;
  // Only steps taken with nothing scripted count toward the idle limit, and a negative step counts
  // as zero.
  if (script_.empty()) idle_key_wait_ms_ += std::max(step, 0.0);
  if (idle_key_wait_ms_ > idle_key_wait_limit_ms)
    give_up("no key press came in " + seconds_of(idle_key_wait_limit_ms) +
            " of key waits with no key scripted: " + whereabouts());
}

DialogAnswer HeadlessBackend::error_report(const std::string& caption, const std::string& text,
                                           bool critical) {
  reports.push_back({caption, text, critical, now_ms});
  // A critical report is always answered ok and uses none of the scripted answers.
  if (critical) return DialogAnswer::ok;
  if (answers.empty()) return default_answer;
  DialogAnswer a = answers.front();
  answers.pop_front();
  return a;
}

void HeadlessBackend::present(const uint32_t* pixels, int w, int h) {
  ++frame_count;
  note_progress();
  // With no frame kept and no hook, the pixels are never copied; the frame is still counted above.
  if (keep_frames == 0 && !on_frame) return;
  CapturedFrame f;
  f.w = w;
  f.h = h;
  f.at_ms = now_ms;
  f.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
  if (on_frame) on_frame(f);
  if (keep_frames == 0) return;
  frames.push_back(std::move(f));
  while (frames.size() > keep_frames) frames.pop_front();
}

void HeadlessBackend::set_icon(const uint32_t* pixels, int w, int h) {
  icon_set = true;
  // Null pixels mean the built-in icon, which is recorded with a size of 0 by 0.
  icon_builtin = pixels == nullptr;
  icon_w = pixels ? w : 0;
  icon_h = pixels ? h : 0;
}

}  // namespace kx
