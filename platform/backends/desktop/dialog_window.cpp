#include "platform/backends/desktop/dialog_window.h"

#include <utility>

#include "platform/backends/desktop/keymap.h"
#include "platform/backends/desktop/window_names.h"

// clang-format off
#include <GL/glew.h>
#include <GL/glxew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xutil.h>
// clang-format on

namespace kx::desktop {
namespace {

// freeglut's callbacks carry no context; there is one report at most.
DialogWindow* shown = nullptr;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// A window can vanish between any check and the request; Xlib's default answer to the
// error would end the process.
void focus_if_shown(Display* display, Window window) {
  if (!window) return;
  XSync(display, False);
  auto* previous = XSetErrorHandler(ignore_x_error);
  XWindowAttributes a;
  if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable)
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  XSetErrorHandler(previous);
}

DialogWindow::DialogWindow(Display* display, Display* keys, Mailbox& mailbox,
                           std::string program_name)
    : display_(display), keys_(keys), mailbox_(mailbox), program_name_(std::move(program_name)) {}

DialogWindow::~DialogWindow() {
  if (shown == this) shown = nullptr;
}

void DialogWindow::open(const DialogRequest& request, Window owner) {
  view_ = std::make_unique<DialogView>(request.text, request.critical);
  request_ = request;
  focused_ = false;
  owner_ = owner;
  shown = this;
  const int w = view_->width(), h = view_->height();
  glutInitWindowSize(w, h);
  glutInitWindowPosition((glutGet(GLUT_SCREEN_WIDTH) - w) / 2, (glutGet(GLUT_SCREEN_HEIGHT) - h) / 2);
  win_ = glutCreateWindow(request.caption.c_str());
  glutInitWindowPosition(-1, -1);
  xwin_ = glXGetCurrentDrawable();
  glutDisplayFunc(on_display);
  glutMouseFunc(on_mouse);
  glutCloseFunc(on_close);
  // A fixed-size box that belongs to the game window.
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PMinSize | PMaxSize | PPosition;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
    XSetWMNormalHints(display_, xwin_, hints);
    XFree(hints);
  }
  if (owner_) XSetTransientForHint(display_, xwin_, owner_);
  set_window_class(display_, xwin_, program_name_);
  // The window must exist on the server before the other connection names it.
  XSync(display_, False);
  XSelectInput(keys_, xwin_, KeyPressMask);
  XFlush(keys_);
}

void DialogWindow::close(std::optional<DialogAnswer> answer) {
  if (!view_) return;
  const int win = win_;
  forget();
  glutDestroyWindow(win);
  if (answer) mailbox_.answer(*answer);
  focus_if_shown(display_, owner_);
}

void DialogWindow::forget() {
  view_.reset();
  win_ = 0;
  xwin_ = 0;
  surface_ = GlSurface{};  // its texture goes with the window's context
}

void DialogWindow::draw() {
  glutSetWindow(win_);
  if (!focused_) {
    // Drawn means shown: a modal report takes the keyboard, as the system's boxes do.
    focus_if_shown(display_, xwin_);
    focused_ = true;
  }
  const int w = view_->width(), h = view_->height();
  if (view_->changed() || surface_.empty()) surface_.upload(view_->pixels().data(), w, h);
  surface_.draw({0, 0, w, h}, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glutSwapBuffers();
}

void DialogWindow::on_display() {
  if (shown && shown->view_) shown->draw();
}

void DialogWindow::key(XKeyEvent& event) {
  // Presses queued for a report already answered name a window that is gone.
  if (!view_ || event.window != xwin_ || event.type != KeyPress) return;
  char text[8];
  KeySym sym = NoSymbol;
  XLookupString(&event, text, sizeof text, &sym, nullptr);
  const auto answer = view_->key(dialog_key(sym, (event.state & ShiftMask) != 0));
  if (answer) {
    close(answer);
  } else if (view_->changed()) {
    glutSetWindow(win_);
    glutPostRedisplay();
  }
}

void DialogWindow::on_mouse(int button, int state, int x, int y) {
  if (!shown || !shown->view_ || button != GLUT_LEFT_BUTTON) return;
  auto a = shown->view_->mouse(state == GLUT_DOWN, x, y);
  if (a)
    shown->close(a);
  else if (shown->view_->changed())
    glutPostRedisplay();
}

// Closing the report's window answers it as its No (or OK) button would; freeglut
// destroys the window after this returns.
void DialogWindow::on_close() {
  if (!shown || !shown->view_) return;  // our own close()
  shown->forget();
  shown->mailbox_.answer(shown->unanswered());
}

}  // namespace kx::desktop
