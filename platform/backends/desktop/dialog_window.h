// The error report's window: a plain X window on the connection that watches the game
// window, which shows a DialogView, takes its answer by key or mouse and hands it to the
// waiting program. Not a freeglut window: freeglut shows a window as it makes it, before
// it could be marked a modal box of the game window, and its deferred work lands on
// whichever window is current. On the watching connection the report's keys, clicks and
// focus changes arrive in the order the server sent them, together with the game window's.
//
// Depends on: Xlib.
//
// Cannot do:
// - exact colours on a screen whose default visual is not true-colour;
// - tell a key held from before the report from a fresh press without the X keyboard
//   extension's detectable auto-repeat: each repeat then reads as a release and a press.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/backends/desktop/desktop_backend.h"
#include "platform/backends/desktop/dialog_view.h"

// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace kx::desktop {

// Gives a window the keyboard if it is shown (0: nothing happens).
void focus_if_shown(Display* display, Window window);

class DialogWindow {
 public:
  // `x`: the connection the report's window lives on; its events are handed to event().
  // `program_name`: the instance of the window's class.
  DialogWindow(Display* x, Mailbox& mailbox, std::string program_name);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Shows the report as a fixed-size box in the middle of the screen, a modal box of
  // `owner` (0: of no window).
  void open(const DialogRequest& request, Window owner);
  // Takes the report down; `answer` goes to the program (none: nobody waits for it).
  void close(std::optional<DialogAnswer> answer);
  // The answer of a report whose window goes away unanswered: No, or OK alone.
  DialogAnswer unanswered() const { return request_.unanswered(); }
  bool is_open() const { return view_ != nullptr; }
  // An event read from the connection, while a report is up: its window's own, a key
  // event of its owner's (the keyboard is the report's wherever the focus went in the
  // program), or the keyboard's state after a change of focus (KeymapNotify). Others are
  // ignored, as are those of a report already answered.
  void event(XEvent& e);

 private:
  void key(XKeyEvent& e);
  void mouse(const XButtonEvent& e);
  void draw();
  // Drops everything about the shown report but its window.
  void forget();

  Display* x_;
  Mailbox& mailbox_;
  std::string program_name_;
  Window owner_ = 0;
  Window xwin_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;  // the view's pixels as the screen takes them
  std::unique_ptr<DialogView> view_;
  DialogKeys keys_;
  DialogRequest request_;
  bool focused_ = false;
};

}  // namespace kx::desktop
