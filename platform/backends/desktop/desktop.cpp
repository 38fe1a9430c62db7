// The main thread of a desktop program: freeglut, GL and the window system live here
// only (freeglut is not thread-safe); the program's logic runs on a thread of its own and
// reaches this thread through the mailbox.
#include "platform/backends/desktop/desktop.h"

#include <limits.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/desktop/desktop_backend.h"
#include "platform/backends/desktop/dialog_view.h"
#include "platform/backends/desktop/icon.h"
#include "platform/backends/desktop/keymap.h"
#include "platform/backends/desktop/openal_device.h"
#include "platform/backends/desktop/picture_fit.h"
#include "platform/core.h"
#include "platform/paths.h"
#include "platform/sound_device.h"

// clang-format off
#include <GL/glew.h>
#include <GL/glxew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace kx {
namespace {

using desktop::DialogView;
using desktop::Mailbox;
using desktop::MailboxWork;

// A texture holding one picture, in the context of the window that draws it.
struct Surface {
  GLuint tex = 0;
  int tex_w = 0, tex_h = 0;  // powers of two: GL 1.1 has no other sizes
  int w = 0, h = 0;

  static int pow2(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
  }

  void upload(const uint32_t* pixels, int pw, int ph) {
    if (!tex) {
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      // Square, crisp pixels: no smoothing at any scale.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    if (pw > tex_w || ph > tex_h) {
      tex_w = pow2(pw);
      tex_h = pow2(ph);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex_w, tex_h, 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words read as BGRA bytes on any byte order with this type.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    w = pw;
    h = ph;
  }

  // Draws the picture into `r` of a window of win_w x win_h, over black.
  void draw(const desktop::PictureRect& r, int win_w, int win_h) const {
    glViewport(0, 0, win_w, win_h);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!tex || w == 0 || h == 0) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, win_w, win_h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_MULTISAMPLE);  // no edge smoothing of the picture either
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The picture's alpha does not make the window see-through.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, tex);
    const float s = static_cast<float>(w) / tex_w;
    const float t = static_cast<float>(h) / tex_h;
    const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    const float x1 = static_cast<float>(r.x + r.w), y1 = static_cast<float>(r.y + r.h);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(s, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0, t);
    glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
};

struct MainThread {
  Mailbox mailbox;
  Display* display = nullptr;

  int main_win = 0;
  Window main_xwin = 0;
  bool main_alive = false;
  int win_w = 640, win_h = 400;
  bool square_pixels = false;
  std::vector<uint32_t> frame;
  int frame_w = 0, frame_h = 0;
  bool frame_fresh = false;  // not yet uploaded
  bool need_draw = true;
  Surface main_surface;

  int dialog_win = 0;
  Window dialog_xwin = 0;
  std::unique_ptr<DialogView> dialog;
  bool dialog_critical = false;
  bool dialog_focused = false;
  Surface dialog_surface;
  bool alt_f4 = false;
  bool covering_screen = false;
  bool mapped = false;                 // shown on the screen at least once
  std::optional<bool> full_when_mapped;  // a full-screen change that waits for that
  desktop::PictureRect saved;  // the window before it covered the screen
};

MainThread* g = nullptr;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Gives a window the keyboard if it is shown. A window can vanish between any check and
// the request; Xlib's default answer to the error would end the process.
void focus_if_shown(Window w) {
  if (!w) return;
  XSync(g->display, False);
  auto* previous = XSetErrorHandler(ignore_x_error);
  XWindowAttributes a;
  if (XGetWindowAttributes(g->display, w, &a) && a.map_state == IsViewable)
    XSetInputFocus(g->display, w, RevertToParent, CurrentTime);
  XSync(g->display, False);
  XSetErrorHandler(previous);
}

// --- the game window ---------------------------------------------------------------------

void draw_main() {
  if (!g->main_alive) return;
  glutSetWindow(g->main_win);
  if (g->frame_fresh) {
    g->main_surface.upload(g->frame.data(), g->frame_w, g->frame_h);
    g->frame_fresh = false;
  }
  const auto r = desktop::fit_picture(g->main_surface.w, g->main_surface.h, g->win_w, g->win_h,
                                      g->square_pixels);
  g->main_surface.draw(r, g->win_w, g->win_h);
  glutSwapBuffers();
  g->need_draw = false;
}

void full_screen(bool on);

void on_main_display() {
  if (!g->mapped) {
    // Window managers take full-screen requests for shown windows only.
    g->mapped = true;
    if (g->full_when_mapped) full_screen(*g->full_when_mapped);
    g->full_when_mapped.reset();
  }
  draw_main();
}

void on_main_reshape(int w, int h) {
  g->win_w = w;
  g->win_h = h;
  g->need_draw = true;
}

void on_key(unsigned char c, int, int) { feed_key_event(desktop::key_from_char(c, true)); }
void on_key_up(unsigned char c, int, int) { feed_key_event(desktop::key_from_char(c, false)); }

void on_special(int key, int, int) {
  // Alt+F4 closes the window like its close button, with or without a window manager.
  if (key == GLUT_KEY_F4 && (glutGetModifiers() & GLUT_ACTIVE_ALT)) {
    g->alt_f4 = true;
    request_stop();
    return;
  }
  if (auto e = desktop::key_from_special(key, true)) feed_key_event(*e);
}

void on_special_up(int key, int, int) {
  if (key == GLUT_KEY_F4 && g->alt_f4) return;
  if (auto e = desktop::key_from_special(key, false)) feed_key_event(*e);
}

void close_dialog(std::optional<DialogAnswer> answer);

// freeglut destroys the window after this returns; the logic ends at its next operation.
void on_main_close() {
  g->main_alive = false;
  g->main_xwin = 0;
  request_stop();
  g->mailbox.window_closed();
  close_dialog(g->dialog_critical ? DialogAnswer::ok : DialogAnswer::no);
}

// --- the error report --------------------------------------------------------------------

void draw_dialog() {
  if (!g->dialog) return;
  glutSetWindow(g->dialog_win);
  if (!g->dialog_focused) {
    // Drawn means shown: a modal report takes the keyboard, as the system's boxes do.
    focus_if_shown(g->dialog_xwin);
    g->dialog_focused = true;
  }
  const int w = g->dialog->width(), h = g->dialog->height();
  if (g->dialog->changed() || !g->dialog_surface.tex) g->dialog_surface.upload(g->dialog->pixels().data(), w, h);
  g->dialog_surface.draw({0, 0, w, h}, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glutSwapBuffers();
}

void close_dialog(std::optional<DialogAnswer> answer) {
  if (!g->dialog) return;
  const int win = g->dialog_win;
  g->dialog.reset();
  g->dialog_win = 0;
  g->dialog_xwin = 0;
  g->dialog_surface = Surface{};
  glutDestroyWindow(win);
  if (answer) g->mailbox.answer(*answer);
  focus_if_shown(g->main_xwin);
}

void on_dialog_display() { draw_dialog(); }

void on_dialog_key(unsigned char c, int, int) {
  if (!g->dialog) return;
  if (auto a = g->dialog->key(c)) close_dialog(a);
}

void on_dialog_mouse(int button, int state, int x, int y) {
  if (!g->dialog || button != GLUT_LEFT_BUTTON) return;
  auto a = g->dialog->mouse(state == GLUT_DOWN, x, y);
  if (a)
    close_dialog(a);
  else if (g->dialog->changed())
    glutPostRedisplay();
}

// Closing the report's window answers it as its No (or OK) button would.
void on_dialog_close() {
  if (!g->dialog) return;  // our own close_dialog
  const DialogAnswer a = g->dialog_critical ? DialogAnswer::ok : DialogAnswer::no;
  g->dialog.reset();
  g->dialog_win = 0;
  g->dialog_xwin = 0;
  g->dialog_surface = Surface{};
  g->mailbox.answer(a);
}

void open_dialog(const desktop::DialogRequest& req) {
  if (!g->main_alive) {
    g->mailbox.answer(req.critical ? DialogAnswer::ok : DialogAnswer::no);
    return;
  }
  g->dialog = std::make_unique<DialogView>(req.text, req.critical);
  g->dialog_critical = req.critical;
  g->dialog_focused = false;
  const int w = g->dialog->width(), h = g->dialog->height();
  glutInitWindowSize(w, h);
  glutInitWindowPosition((glutGet(GLUT_SCREEN_WIDTH) - w) / 2, (glutGet(GLUT_SCREEN_HEIGHT) - h) / 2);
  g->dialog_win = glutCreateWindow(req.caption.c_str());
  glutInitWindowPosition(-1, -1);
  g->dialog_xwin = glXGetCurrentDrawable();
  glutDisplayFunc(on_dialog_display);
  glutKeyboardFunc(on_dialog_key);
  glutMouseFunc(on_dialog_mouse);
  glutCloseFunc(on_dialog_close);
  // A fixed-size box that belongs to the game window.
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PMinSize | PMaxSize | PPosition;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
    XSetWMNormalHints(g->display, g->dialog_xwin, hints);
    XFree(hints);
  }
  if (g->main_xwin) XSetTransientForHint(g->display, g->dialog_xwin, g->main_xwin);
  XFlush(g->display);
}

// --- mailbox -----------------------------------------------------------------------------

void set_icon(const std::vector<desktop::IconImage>& icons) {
  if (!g->main_xwin) return;
  const auto data = desktop::net_wm_icon_data(icons.empty() ? desktop::builtin_icons() : icons);
  const Atom prop = XInternAtom(g->display, "_NET_WM_ICON", False);
  XChangeProperty(g->display, g->main_xwin, prop, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(g->display);
}

// Whether a window manager takes full-screen requests (EWMH). Without one we cover the
// screen ourselves: freeglut's own fallback guesses at decorations and can end up a
// pixel off the corner.
bool wm_does_full_screen() {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  const Atom supported = XInternAtom(g->display, "_NET_SUPPORTED", False);
  const Atom wanted = XInternAtom(g->display, "_NET_WM_STATE_FULLSCREEN", False);
  bool found = false;
  if (XGetWindowProperty(g->display, DefaultRootWindow(g->display), supported, 0, 4096, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

void full_screen(bool on) {
  if (wm_does_full_screen()) {
    if (on)
      glutFullScreen();
    else
      glutLeaveFullScreen();
  } else if (on && !g->covering_screen) {
    XWindowAttributes a;
    Window child;
    if (XGetWindowAttributes(g->display, g->main_xwin, &a)) {
      XTranslateCoordinates(g->display, g->main_xwin, a.root, 0, 0, &g->saved.x, &g->saved.y, &child);
      g->saved.w = a.width;
      g->saved.h = a.height;
    }
    XMoveResizeWindow(g->display, g->main_xwin, 0, 0,
                      static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                      static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)));
    g->covering_screen = true;
  } else if (!on && g->covering_screen) {
    XMoveResizeWindow(g->display, g->main_xwin, g->saved.x, g->saved.y,
                      static_cast<unsigned>(g->saved.w), static_cast<unsigned>(g->saved.h));
    g->covering_screen = false;
  }
  XFlush(g->display);
}

void apply(MailboxWork& work) {
  if (work.frame) {
    g->frame_fresh = true;
    g->need_draw = true;
  }
  if (g->main_alive) {
    glutSetWindow(g->main_win);
    if (work.title) glutSetWindowTitle(work.title->c_str());
    if (work.icon) set_icon(*work.icon);
    if (work.full_screen) {
      g->square_pixels = *work.full_screen != 0;
      if (g->mapped)
        full_screen(g->square_pixels);
      else
        g->full_when_mapped = g->square_pixels;
      g->need_draw = true;
    }
    if (work.hide_pointer) glutSetCursor(GLUT_CURSOR_NONE);
  }
  if (work.dialog) open_dialog(*work.dialog);
}

// Sleeps until the window system or the program thread has something for us.
void wait_for_work() {
  if (XPending(g->display) > 0) return;
  pollfd fds[2] = {{g->mailbox.wake_fd(), POLLIN, 0}, {ConnectionNumber(g->display), POLLIN, 0}};
  poll(fds, 2, 100);
}

void run_main_loop() {
  for (;;) {
    // The program thread may be waiting for its frame to be taken: that comes first.
    MailboxWork work = g->mailbox.take(g->frame, g->frame_w, g->frame_h);
    apply(work);
    glutMainLoopEvent();
    if (g->need_draw) draw_main();
    if (work.program_ended) return;
    wait_for_work();
  }
}

void enter_executable_folder() {
  const std::string dir = detail::executable_folder();
  if (!dir.empty() && chdir(dir.c_str()) != 0) std::perror("chdir");
}

void disable_vsync() {
  // A swap must not hold up the next hand-off waiting for the display's refresh.
  Display* d = glXGetCurrentDisplay();
  GLXDrawable drawable = glXGetCurrentDrawable();
  if (GLXEW_EXT_swap_control && glXSwapIntervalEXT)
    glXSwapIntervalEXT(d, drawable, 0);
  else if (GLXEW_MESA_swap_control && glXSwapIntervalMESA)
    glXSwapIntervalMESA(0);
}

}  // namespace

int run_desktop(int argc, char** argv, const std::function<void()>& main_routine,
                const DesktopOptions& options) {
  enter_executable_folder();

  // freeglut ends the process with code 1 when there is no display at all.
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
  if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
    std::fprintf(stderr, "No double-buffered display with depth and multisampling.\n");
    return 1;
  }
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

  auto state = std::make_unique<MainThread>();
  g = state.get();
  // Closes what is still open; the windows go with freeglut's next turn.
  auto finish = [&](int code) {
    close_dialog(std::nullopt);
    if (g->main_alive) {
      g->main_alive = false;
      glutDestroyWindow(g->main_win);
    }
    glutMainLoopEvent();
    g = nullptr;
    return code;
  };

  glutInitWindowSize(640, 400);
  g->main_win = glutCreateWindow("Untitled");
  g->main_alive = true;
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    std::fprintf(stderr, "OpenGL could not be set up.\n");
    return finish(1);
  }
  // After glewInit: GLEW's GLX header routes these through pointers that it loads.
  g->display = glXGetCurrentDisplay();
  g->main_xwin = glXGetCurrentDrawable();
  disable_vsync();
  glutDisplayFunc(on_main_display);
  glutReshapeFunc(on_main_reshape);
  glutKeyboardFunc(on_key);
  glutKeyboardUpFunc(on_key_up);
  glutSpecialFunc(on_special);
  glutSpecialUpFunc(on_special_up);
  glutCloseFunc(on_main_close);
  glutIgnoreKeyRepeat(0);  // held keys repeat, as typing expects
  // A held key repeats its press alone, without a release before each repeat: it stays
  // down all along and its scan code is queued once.
  XkbSetDetectableAutoRepeat(g->display, True, nullptr);

  std::unique_ptr<SoundDevice> sound;
  if (options.audio) {
    int code = 0;
    sound = open_openal_device(code);
    if (!sound) return finish(code);
  }

  desktop::DesktopBackend backend(g->mailbox, sound.get());
  install_backend(backend);
  int exit_code = 0;
  std::thread program([&] {
    // Fine-grained sleeps: the frame limiter sleeps exact rests of a few milliseconds.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    exit_code = run_program_logic(main_routine);
    g->mailbox.post_program_end();
  });
  run_main_loop();
  program.join();
  return finish(exit_code);
}

}  // namespace kx
