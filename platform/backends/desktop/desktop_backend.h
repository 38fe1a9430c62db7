// The program thread's side of the desktop: the Backend that the core calls, and the
// mailbox through which it hands work to the main thread (which owns freeglut and GL).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/desktop/icon.h"

namespace kx::desktop {

struct DialogRequest {
  std::string caption;
  std::string text;
  bool critical = false;
  // The answer when the report goes away unanswered: No, or OK alone.
  DialogAnswer unanswered() const { return critical ? DialogAnswer::ok : DialogAnswer::no; }
};

// What the main thread found in the mailbox in one turn.
struct MailboxWork {
  bool frame = false;  // a new frame, unlike the one before it, was swapped in
  std::optional<std::string> title;
  std::optional<std::vector<IconImage>> icon;    // empty list: the built-in icon
  std::optional<int> full_screen;
  bool hide_pointer = false;
  std::optional<DialogRequest> dialog;
  bool program_ended = false;
};

class Mailbox {
 public:
  Mailbox();
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Becomes readable when there is work for the main thread.
  int wake_fd() const { return wake_fd_; }

  // --- program thread --------------------------------------------------------------------
  // Copies the frame in and returns once the main thread has taken it.
  void post_frame(const uint32_t* pixels, int w, int h);
  void post_title(const std::string& title);
  void post_icon(std::vector<IconImage> icons);
  void post_full_screen(int mode);
  void post_hide_pointer();
  // Shows the report and waits for the answer.
  DialogAnswer ask(const DialogRequest& request);
  void post_program_end();

  // --- main thread -----------------------------------------------------------------------
  // Takes everything waiting. A new frame is swapped into `frame` (its old buffer is kept
  // for the next hand-off, so nothing is allocated per frame); a frame equal to the one in
  // `frame` is taken from the program all the same, but leaves `frame` as it is.
  MailboxWork take(std::vector<uint32_t>& frame, int& w, int& h);
  void answer(DialogAnswer a);
  // The window is gone: later frames are dropped, later reports answered at once.
  void window_closed();

 private:
  void wake();

  std::mutex mutex_;
  std::condition_variable cv_;
  int wake_fd_ = -1;

  std::vector<uint32_t> frame_;
  int frame_w_ = 0, frame_h_ = 0;
  uint64_t frames_posted_ = 0, frames_taken_ = 0;

  std::optional<std::string> title_;
  std::optional<std::vector<IconImage>> icon_;
  std::optional<int> full_screen_;
  bool hide_pointer_ = false;

  std::optional<DialogRequest> dialog_;
  std::optional<DialogAnswer> answer_;
  bool asking_ = false;
  bool program_ended_ = false;
  bool window_closed_ = false;
};

class DesktopBackend : public Backend {
 public:
  DesktopBackend(Mailbox& mailbox, SoundDevice* sound);

  double monotonic_ms() override;
  double seconds_since_midnight() override;
  void sleep_ms(double ms) override;
  void yield_slice() override;
  void wait_for_key_press(uint64_t presses_seen, double ms) override {
    block_for_key_press(presses_seen, ms);
  }
  DialogAnswer error_report(const std::string& caption, const std::string& text,
                            bool critical) override;
  void present(const uint32_t* pixels, int w, int h) override;
  void set_title(const std::string& title) override;
  void set_icon(const uint32_t* pixels, int w, int h) override;
  void set_full_screen(int mode) override;
  void hide_pointer() override;
  SoundDevice* sound() override { return sound_; }

 private:
  Mailbox& mailbox_;
  SoundDevice* sound_;
};

}  // namespace kx::desktop
