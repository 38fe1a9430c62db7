// The one narrow interface between the platform core and a machine.
// The core never includes a window, GL or audio header; a backend provides these.
#pragma once
#include <cstdint>
#include <string>

namespace kx {

class SoundDevice;  // platform/sound_device.h

enum class DialogAnswer { yes, no, ok };

// A key event from the window, fed into the core's queues with feed_key_event.
struct KeyEvent {
  bool down = true;    // press (or auto-repeat) vs release
  int scan = 0;        // set-1 scan code; 0 when the key has none
  int ch = 0;          // character 1..255 typed by the press; 0 for keys without one
};

class Backend {
 public:
  virtual ~Backend() = default;

  // --- clock -------------------------------------------------------------------------
  // Milliseconds on a steady clock (may have a fraction).
  virtual double monotonic_ms() = 0;
  // Local wall-clock seconds since midnight, with sub-second precision.
  virtual double seconds_since_midnight() = 0;
  // Waits `ms` milliseconds, serving window events meanwhile.
  virtual void sleep_ms(double ms) = 0;
  // Gives up the rest of the time slice.
  virtual void yield_slice() = 0;
  // Waits until the program's key presses number more than `presses_seen`, a stop is
  // requested, or `ms` milliseconds have passed (ms may be infinite), whichever comes
  // first. May return early; callers check again.
  virtual void wait_for_key_press(uint64_t presses_seen, double ms) = 0;

  // --- error report ------------------------------------------------------------------
  // Shows a modal report; critical reports have one OK button. Returns the answer.
  virtual DialogAnswer error_report(const std::string& caption, const std::string& text,
                                    bool critical) = 0;

  // --- frames and window -------------------------------------------------------------
  // Hands one frame (w*h pixels 0xAARRGGBB, row-major, top row first) to the window;
  // returns once the frame has been taken over (the caller may reuse the memory).
  virtual void present(const uint32_t* pixels, int w, int h) = 0;
  virtual void set_title(const std::string& title) = 0;
  // pixels == nullptr: the program's own built-in icon.
  virtual void set_icon(const uint32_t* pixels, int w, int h) = 0;
  virtual void set_full_screen(int mode) = 0;
  virtual void hide_pointer() = 0;

  // --- sound ---------------------------------------------------------------------------
  // The audio device, or nullptr for a program without one.
  virtual SoundDevice* sound() { return nullptr; }
};

// Thread-safe entry points for a backend's event thread.
void feed_key_event(const KeyEvent& event);

// wait_for_key_press for a backend that waits in real time: blocks the calling thread,
// woken by feed_key_event's presses and by request_stop.
void block_for_key_press(uint64_t presses_seen, double ms);

}  // namespace kx
