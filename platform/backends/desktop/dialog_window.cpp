#include "platform/backends/desktop/dialog_window.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/backends/desktop/keymap.h"
#include "platform/backends/desktop/window_names.h"

// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace kx::desktop {
namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// One channel of 0xAARRGGBB, scaled into a visual's mask.
unsigned long channel(uint32_t value, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  return ((value * top + 127) / 255) << shift;
}

unsigned long pixel_of(uint32_t argb, const Visual* v) {
  return channel((argb >> 16) & 0xFF, v->red_mask) | channel((argb >> 8) & 0xFF, v->green_mask) |
         channel(argb & 0xFF, v->blue_mask);
}

// X's bit vector of the keys down (XQueryKeymap, KeymapNotify). Its first byte, key codes
// 0 to 7, X never uses: KeymapNotify leaves it unset.
DialogKeys::Down keys_down(const char* vector) {
  DialogKeys::Down down;
  for (size_t code = 8; code < down.size(); ++code)
    down[code] = (static_cast<unsigned char>(vector[code / 8]) >> (code % 8)) & 1;
  return down;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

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

DialogWindow::DialogWindow(Display* x, Mailbox& mailbox, std::string program_name)
    : x_(x), mailbox_(mailbox), program_name_(std::move(program_name)) {}

// close() comes first, while the connection is open; this only frees our own memory.
DialogWindow::~DialogWindow() {
  if (image_) XDestroyImage(image_);
}

void DialogWindow::open(const DialogRequest& request, Window owner) {
  view_ = std::make_unique<DialogView>(request.text, request.critical);
  request_ = request;
  owner_ = owner;
  focused_ = false;
  // Keys down now went down before the report: they answer nothing until they come up.
  keys_ = DialogKeys{};
  char down[32];
  XQueryKeymap(x_, down);
  keys_.keyboard(keys_down(down));

  const int screen = DefaultScreen(x_);
  const int w = view_->width(), h = view_->height();
  const int x = (DisplayWidth(x_, screen) - w) / 2, y = (DisplayHeight(x_, screen) - h) / 2;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel_of(DialogView::kBackground, DefaultVisual(x_, screen));
  attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | StructureNotifyMask | KeymapStateMask;
  xwin_ = XCreateWindow(x_, RootWindow(x_, screen), x, y, static_cast<unsigned>(w),
                        static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWBackPixel | CWEventMask, &attributes);
  gc_ = XCreateGC(x_, xwin_, 0, nullptr);

  // Everything the window manager reads is in place before the window is shown: a
  // fixed-size box, modal for the game window, so that the window manager hands the
  // keyboard back to it when the game window is clicked.
  XSizeHints size{};
  size.flags = PPosition | PMinSize | PMaxSize;
  size.x = x;
  size.y = y;
  size.min_width = size.max_width = w;
  size.min_height = size.max_height = h;
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  std::string caption = request.caption;
  char* lines[] = {caption.data()};
  XTextProperty name{};
  const bool named = XStringListToTextProperty(lines, 1, &name) != 0;
  XSetWMProperties(x_, xwin_, named ? &name : nullptr, named ? &name : nullptr, nullptr, 0, &size,
                   &wm, nullptr);
  if (named) XFree(name.value);
  set_window_class(x_, xwin_, program_name_);
  Atom delete_window = atom(x_, "WM_DELETE_WINDOW");
  XSetWMProtocols(x_, xwin_, &delete_window, 1);
  const long pid = getpid();  // as on freeglut's windows: whose the window is
  XChangeProperty(x_, xwin_, atom(x_, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  if (owner_) {
    XSetTransientForHint(x_, xwin_, owner_);
    const Atom modal = atom(x_, "_NET_WM_STATE_MODAL");
    XChangeProperty(x_, xwin_, atom(x_, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
  }
  XMapWindow(x_, xwin_);
  XFlush(x_);
}

void DialogWindow::close(std::optional<DialogAnswer> answer) {
  if (!view_) return;
  const Window gone = xwin_;
  forget();
  XDestroyWindow(x_, gone);
  if (answer) mailbox_.answer(*answer);
  focus_if_shown(x_, owner_);
}

void DialogWindow::forget() {
  view_.reset();
  xwin_ = 0;
  if (gc_) XFreeGC(x_, gc_);
  gc_ = nullptr;
  if (image_) XDestroyImage(image_);
  image_ = nullptr;
}

void DialogWindow::event(XEvent& e) {
  if (!view_) return;
  if (e.type == KeymapNotify) {
    keys_.keyboard(keys_down(e.xkeymap.key_vector));
    return;
  }
  if (e.type == KeyPress || e.type == KeyRelease) {
    if (e.xkey.window == xwin_ || (owner_ && e.xkey.window == owner_)) key(e.xkey);
    return;
  }
  if (e.xany.window != xwin_) return;
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) draw();
      break;
    case ButtonPress:
    case ButtonRelease:
      mouse(e.xbutton);
      break;
    case ClientMessage:
      // The window manager's close button answers as the No (or OK) button would.
      if (e.xclient.message_type == atom(x_, "WM_PROTOCOLS") &&
          static_cast<Atom>(e.xclient.data.l[0]) == atom(x_, "WM_DELETE_WINDOW"))
        close(unanswered());
      break;
    case DestroyNotify:
      // Destroyed by another client: nothing more goes to the window.
      forget();
      mailbox_.answer(unanswered());
      break;
  }
}

void DialogWindow::key(XKeyEvent& e) {
  std::optional<DialogAnswer> answer;
  if (e.type == KeyPress) {
    char text[8];
    KeySym sym = NoSymbol;
    XLookupString(&e, text, sizeof text, &sym, nullptr);
    const DialogKey k = dialog_key(sym, (e.state & ShiftMask) != 0, (e.state & Mod1Mask) != 0);
    answer = keys_.press(e.keycode, k, *view_);
  } else {
    answer = keys_.release(e.keycode, *view_);
  }
  if (answer)
    close(answer);
  else if (view_->changed())
    draw();
}

void DialogWindow::mouse(const XButtonEvent& e) {
  if (e.button != Button1) return;
  const auto answer = view_->mouse(e.type == ButtonPress, e.x, e.y);
  if (answer)
    close(answer);
  else if (view_->changed())
    draw();
}

void DialogWindow::draw() {
  if (!focused_) {
    // Drawn means shown: a modal report takes the keyboard, as the system's boxes do.
    focus_if_shown(x_, xwin_);
    focused_ = true;
  }
  const int w = view_->width(), h = view_->height();
  if (!image_ || view_->changed()) {
    const int screen = DefaultScreen(x_);
    Visual* visual = DefaultVisual(x_, screen);
    if (!image_) {
      // Room for 32 bits a pixel, the most a screen uses; XDestroyImage frees it.
      char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
      if (!data) return;
      image_ = XCreateImage(x_, visual, static_cast<unsigned>(DefaultDepth(x_, screen)), ZPixmap,
                            0, data, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
      if (!image_) {
        std::free(data);
        return;
      }
    }
    const auto& pixels = view_->pixels();
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        XPutPixel(image_, xx, yy, pixel_of(pixels[static_cast<size_t>(yy) * w + xx], visual));
  }
  XPutImage(x_, xwin_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFlush(x_);
}

}  // namespace kx::desktop
