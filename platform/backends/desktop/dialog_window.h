// The error report's window: a second freeglut window, on the main thread, that shows a
// DialogView, takes its answer by key or mouse and hands it to the waiting program.
// Its keys come from the connection that watches the game window: freeglut reports no
// Shift+Tab (X gives it as ISO_Left_Tab, which types nothing).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/backends/desktop/desktop_backend.h"
#include "platform/backends/desktop/dialog_view.h"
#include "platform/backends/desktop/gl_surface.h"

// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace kx::desktop {

// Gives a window the keyboard if it is shown (0: nothing happens).
void focus_if_shown(Display* display, Window window);

class DialogWindow {
 public:
  // `program_name`: the instance of the window's class. `keys`: the connection whose
  // events hold the report's key presses, handed to key().
  DialogWindow(Display* display, Display* keys, Mailbox& mailbox, std::string program_name);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Shows the report as a fixed-size box that belongs to `owner` (0: to no window).
  void open(const DialogRequest& request, Window owner);
  // Takes the report down; `answer` goes to the program (none: nobody waits for it).
  void close(std::optional<DialogAnswer> answer);
  // The answer of a report whose window goes away unanswered: No, or OK alone.
  DialogAnswer unanswered() const { return request_.unanswered(); }
  // A key event read from `keys`; ignored unless it is a press in the shown report.
  void key(XKeyEvent& event);

 private:
  static void on_display();
  static void on_mouse(int button, int state, int x, int y);
  static void on_close();

  void draw();
  // Drops everything about the shown report; the freeglut window is someone else's
  // business (destroyed by close, or by freeglut after on_close).
  void forget();

  Display* display_;
  Display* keys_;
  Mailbox& mailbox_;
  std::string program_name_;
  Window owner_ = 0;
  int win_ = 0;
  Window xwin_ = 0;
  std::unique_ptr<DialogView> view_;
  DialogRequest request_;
  bool focused_ = false;
  GlSurface surface_;
};

}  // namespace kx::desktop
