/*
 * Carries the program thread's requests to the main thread and implements the program-facing
 * Backend on top of them. Each post_* call stores its item under the mutex and bumps the eventfd
 * so the main thread's loop wakes up and calls take, which collects everything pending in one
 * pass. post_frame and ask block the program thread on the shared condition variable until take or
 * answer releases them, or until window_closed does, so nothing stays blocked once the window is
 * gone. DesktopBackend only validates arguments and forwards them, apart from the clock and sleep
 * calls, which it answers itself.
 */
#include "platform/backends/desktop/desktop_backend.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/core.h"

namespace kx::desktop {

// --- mailbox -----------------------------------------------------------------------------

Mailbox::Mailbox() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Mailbox::~Mailbox() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

// Every caller holds the mutex while calling this; the eventfd counter only needs to become
// nonzero for the wake-up.
void Mailbox::wake() {
  const uint64_t one = 1;
  // A full counter already means "wake up"; nothing else can fail here.
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

void Mailbox::post_frame(const uint32_t* pixels, int w, int h) {
  std::unique_lock lock(mutex_);
  if (window_closed_) return;
  frame_.assign(pixels, pixels + static_cast<size_t>(w) * h);
  frame_w_ = w;
  frame_h_ = h;
  // The ticket lets this caller wait for its own frame: take copies frames_posted_ into
  // frames_taken_, so any take after this point satisfies the wait.
  const uint64_t mine = ++frames_posted_;
  wake();
  cv_.wait(lock, [&] { return frames_taken_ >= mine || window_closed_; });
}

void Mailbox::post_title(const std::string& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
  wake();
}

void Mailbox::post_icon(std::vector<IconImage> icons) {
  std::lock_guard lock(mutex_);
  icon_ = std::move(icons);
  wake();
}

void Mailbox::post_full_screen(int mode) {
  std::lock_guard lock(mutex_);
  full_screen_ = mode;
  wake();
}

void Mailbox::post_hide_pointer() {
  std::lock_guard lock(mutex_);
  hide_pointer_ = true;
  wake();
}

DialogAnswer Mailbox::ask(const DialogRequest& request) {
  // Computed before locking so the early return and the window-closed wake-up share one fallback
  // answer.
  const DialogAnswer closed = request.unanswered();
  std::unique_lock lock(mutex_);
  if (window_closed_) return closed;
  dialog_ = request;
  // A leftover answer from an earlier report must not end this wait at once.
  answer_.reset();
  asking_ = true;
  wake();
  cv_.wait(lock, [&] { return answer_.has_value() || window_closed_; });
  asking_ = false;
  dialog_.reset();
  const DialogAnswer a = answer_.value_or(closed);
  answer_.reset();
  return a;
}

void Mailbox::post_program_end() {
  std::lock_guard lock(mutex_);
  program_ended_ = true;
  wake();
}

MailboxWork Mailbox::take(std::vector<uint32_t>& frame, int& w, int& h) {
  uint64_t drained;
  // The fd is non-blocking, so this reads until the counter is empty and read fails; each wake
  // since the last take is absorbed here.
  while (read(wake_fd_, &drained, sizeof drained) > 0) {
  }
  MailboxWork work;
  std::lock_guard lock(mutex_);
  if (frames_posted_ > frames_taken_) {
    frames_taken_ = frames_posted_;
    // Releases post_frame even when the frame is skipped below, so an unchanged frame still counts
    // as delivered.
    cv_.notify_all();
    // A frame that is the one on screen to the byte is not drawn again.
    if (frame_w_ != w || frame_h_ != h || frame_ != frame) {
      // Swapping hands the old screen buffer back to the mailbox, where the next post_frame's
      // assign reuses its storage.
      frame.swap(frame_);
      w = frame_w_;
      h = frame_h_;
      work.frame = true;
    }
  }
  work.title = std::move(title_);
  title_.reset();
  work.icon = std::move(icon_);
  icon_.reset();
  work.full_screen = full_screen_;
  full_screen_.reset();
  work.hide_pointer = hide_pointer_;
  hide_pointer_ = false;
  // A request is handed over only once; later takes see no dialog until ask posts a new one.
  if (dialog_ && asking_) {
    work.dialog = std::move(dialog_);
    dialog_.reset();
  }
  // Never cleared, so every take after the program ends reports it again.
  work.program_ended = program_ended_;
  return work;
}

void Mailbox::answer(DialogAnswer a) {
  std::lock_guard lock(mutex_);
  // An answer arriving after ask has stopped waiting is dropped rather than left for the next
  // report.
  if (!asking_) return;
  answer_ = a;
  cv_.notify_all();
}

void Mailbox::window_closed() {
  std::lock_guard lock(mutex_);
  window_closed_ = true;
  cv_.notify_all();
}

// --- backend -----------------------------------------------------------------------------

DesktopBackend::DesktopBackend(Mailbox& mailbox, SoundDevice* sound)
    : mailbox_(mailbox), sound_(sound) {}

double DesktopBackend::monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 500000 ns give 2000.5 ms.
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double DesktopBackend::seconds_since_midnight() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  // Local wall-clock time, so 01:02:03 and 250000000 ns give 3723.25.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

void DesktopBackend::sleep_ms(double ms) {
  // Written as a negated comparison so NaN is rejected along with zero and negatives.
  if (!(ms > 0)) return;
  // An absolute deadline, so an interrupted sleep resumes without drifting.
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  const auto ns = static_cast<long long>(ms * 1e6);
  until.tv_sec += static_cast<time_t>(ns / 1000000000);
  until.tv_nsec += static_cast<long>(ns % 1000000000);
  // For example, 1500.5 ms adds 1 s and 500500000 ns; if the current nanoseconds plus that reach a
  // full second, one second is carried.
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void DesktopBackend::yield_slice() { sched_yield(); }

DialogAnswer DesktopBackend::error_report(const std::string& caption, const std::string& text,
                                          bool critical) {
  const DialogRequest request{caption, text, critical};
  // The user has already asked to close: no report stands in the way of that.
  if (stop_requested()) return request.unanswered();
  return mailbox_.ask(request);
}

void DesktopBackend::present(const uint32_t* pixels, int w, int h) {
  // An empty or null frame is dropped without blocking the caller.
  if (!pixels || w <= 0 || h <= 0) return;
  mailbox_.post_frame(pixels, w, h);
}

void DesktopBackend::set_title(const std::string& title) { mailbox_.post_title(title); }

void DesktopBackend::set_icon(const uint32_t* pixels, int w, int h) {
  std::vector<IconImage> icons;
  // Bad input still posts an icon change, as an empty list.
  if (pixels && w > 0 && h > 0) {
    IconImage img;
    img.w = w;
    img.h = h;
    img.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
    icons.push_back(std::move(img));
  }
  mailbox_.post_icon(std::move(icons));
}

void DesktopBackend::set_full_screen(int mode) { mailbox_.post_full_screen(mode); }

void DesktopBackend::hide_pointer() { mailbox_.post_hide_pointer(); }

}  // namespace kx::desktop
