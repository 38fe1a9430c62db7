// The desktop backend's main thread: one freeglut window, its picture drawn through
// OpenGL, the error report's window, and the keys; the program's logic runs on a thread
// of its own and reaches this thread through the mailbox (freeglut is not thread-safe,
// so freeglut, GL and Xlib are called from here only).
//
// Depends on: freeglut, GLEW, OpenGL 1.1 with GLX, Xlib with the X keyboard extension,
// OpenAL Soft (the game's sound device).
//
// Cannot do:
// - textures of any size: GL 1.1 knows powers of two only, so a frame is uploaded into
//   the next power-of-two texture and drawn from its corner;
// - full screen through a window manager that does not take the EWMH full-screen
//   request: the window then covers the screen by itself, above its decorations;
// - vsync: it is switched off, so that a swap never holds up the next frame; frames
//   may tear;
// - tell a held key from a tapped one without the X keyboard extension's detectable
//   auto-repeat: without it a held key reads as a release and a press per repeat;
// - know which keys are still held when the window gets the keyboard back: keys held
//   then read as up until they repeat or are pressed again;
// - start minimised without being shown first: freeglut shows every window it makes and
//   waits until it is shown, so -iconic minimises the game window right after that.
#include "platform/backends/desktop/desktop.h"

#include <limits.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/desktop/desktop_backend.h"
#include "platform/backends/desktop/dialog_window.h"
#include "platform/backends/desktop/gl_surface.h"
#include "platform/backends/desktop/icon.h"
#include "platform/backends/desktop/keymap.h"
#include "platform/backends/desktop/openal_device.h"
#include "platform/backends/desktop/picture_fit.h"
#include "platform/backends/desktop/window_names.h"
#include "platform/backends/desktop/window_options.h"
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
#include <X11/keysym.h>
// clang-format on

namespace kx {
namespace {

using desktop::DialogWindow;
using desktop::GlSurface;
using desktop::Mailbox;
using desktop::MailboxWork;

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
  GlSurface main_surface;

  std::unique_ptr<DialogWindow> dialog;  // made once the display is known
  desktop::HeldKeys held_keys;
  bool alt_f4 = false;
  bool covering_screen = false;
  bool mapped = false;                 // shown on the screen at least once
  std::optional<bool> full_when_mapped;  // a full-screen change that waits for that
  desktop::PictureRect saved;  // the window before it covered the screen
};

MainThread* main_thread = nullptr;  // while run_desktop runs

// --- the game window's keys, focus and destruction ----------------------------------------
// A connection of our own watches the game window; on freeglut's connection freeglut would
// swallow what it does not know. Keys come from here too, not from freeglut's callbacks:
// those name no physical key, and keys and focus changes must arrive in the order the
// server sent them, or a press read after a loss of focus would stay held.
//
// Another client may destroy the game window (xdotool windowclose) at any moment; freeglut
// takes no notice. Requests on the window fail from then on (freeglut still names it):
// Xlib's default answer to those errors would end the process with a message, so they are
// taken as news of the destruction instead.
Window game_xwin = 0;         // the game window's X id, kept after it is gone
bool game_xwin_gone = false;  // set by the error handler, read by the main loop
Display* watch = nullptr;     // the watching connection
XErrorHandler other_x_errors = nullptr;

int on_x_error(Display* display, XErrorEvent* e) {
  // A window that is gone: BadWindow, BadDrawable, or GLX's own error for its drawable.
  const bool gone_error = e->error_code == BadWindow || e->error_code == BadDrawable ||
                          e->error_code >= 128;
  if (game_xwin && e->resourceid == game_xwin && gone_error) {
    game_xwin_gone = true;
    return 0;
  }
  // The watching connection names no other windows than the game's and the report's; a
  // report destroyed by another client is closed by its DestroyNotify.
  if (display == watch && gone_error) return 0;
  return other_x_errors ? other_x_errors(display, e) : 0;
}

// --- the game window ---------------------------------------------------------------------

void draw_main() {
  MainThread& m = *main_thread;
  if (!m.main_alive) return;
  glutSetWindow(m.main_win);
  if (m.frame_fresh) {
    m.main_surface.upload(m.frame.data(), m.frame_w, m.frame_h);
    m.frame_fresh = false;
  }
  const auto r = desktop::fit_picture(m.main_surface.width(), m.main_surface.height(), m.win_w,
                                      m.win_h, m.square_pixels);
  m.main_surface.draw(r, m.win_w, m.win_h);
  glutSwapBuffers();
  m.need_draw = false;
}

void full_screen(bool on);

void on_main_display() {
  if (!main_thread->mapped) {
    // Window managers take full-screen requests for shown windows only.
    main_thread->mapped = true;
    if (main_thread->full_when_mapped) full_screen(*main_thread->full_when_mapped);
    main_thread->full_when_mapped.reset();
  }
  draw_main();
}

void on_main_reshape(int w, int h) {
  main_thread->win_w = w;
  main_thread->win_h = h;
  main_thread->need_draw = true;
}

void on_x_key(XKeyEvent& key) {
  MainThread& m = *main_thread;
  char text[8];
  KeySym sym = NoSymbol;
  const int len = XLookupString(&key, text, sizeof text, &sym, nullptr);
  const bool down = key.type == KeyPress;
  // Alt+F4 closes the window like its close button, with or without a window manager.
  if (sym == XK_F4 && down && (key.state & Mod1Mask)) {
    m.alt_f4 = true;
    request_stop();
    return;
  }
  if (sym == XK_F4 && !down && m.alt_f4) return;
  const auto e = desktop::key_from_x(sym, text, len, down);
  if (down) {
    for (const KeyEvent& f : m.held_keys.press(key.keycode, e)) feed_key_event(f);
  } else if (auto up = m.held_keys.release(key.keycode, e)) {
    feed_key_event(*up);
  }
}

// The keyboard went elsewhere: no release of a key held now would reach us, so each comes
// up at once (its scan code's release queued, as for a real one).
void release_held_keys() {
  for (const KeyEvent& up : main_thread->held_keys.release_all()) feed_key_event(up);
}

void on_focus_out(const XFocusChangeEvent& focus) {
  if (focus.detail == NotifyInferior) return;  // into a window of our own
  release_held_keys();
}

// Where the focus follows the pointer, the pointer takes the keyboard along as it leaves;
// no focus change is reported then.
void on_pointer_leave(Display* d, const XCrossingEvent& leave) {
  Window focus = None;
  int revert;
  XGetInputFocus(d, &focus, &revert);
  if (desktop::keyboard_leaves_with_pointer(leave.mode, leave.detail, focus == leave.window))
    release_held_keys();
}

// freeglut destroys the window after this returns; the logic ends at its next operation.
void on_main_close() {
  if (!main_thread->main_alive) return;  // our own glutDestroyWindow of a destroyed window
  main_thread->main_alive = false;
  main_thread->main_xwin = 0;
  request_stop();
  main_thread->mailbox.window_closed();
  if (main_thread->dialog) main_thread->dialog->close(main_thread->dialog->unanswered());
}

// --- mailbox -----------------------------------------------------------------------------

void set_icon(const std::vector<desktop::IconImage>& icons) {
  MainThread& m = *main_thread;
  if (!m.main_xwin) return;
  const auto data = desktop::net_wm_icon_data(icons.empty() ? desktop::builtin_icons() : icons);
  const Atom prop = XInternAtom(m.display, "_NET_WM_ICON", False);
  XChangeProperty(m.display, m.main_xwin, prop, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(m.display);
}

// Whether a window manager takes full-screen requests (EWMH). Without one we cover the
// screen ourselves: freeglut's own fallback guesses at decorations and can end up a
// pixel off the corner.
bool wm_does_full_screen() {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  Display* d = main_thread->display;
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
  const Atom wanted = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success && data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

// Asks the window manager to add or remove a state of the game window (EWMH). Not
// through freeglut: glutFullScreen marks its current window, and the request is carried
// out later for whichever window is current then.
void request_wm_state(const char* state, bool on) {
  MainThread& m = *main_thread;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = m.main_xwin;
  e.xclient.message_type = XInternAtom(m.display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(m.display, state, False));
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(m.display, DefaultRootWindow(m.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void full_screen(bool on) {
  MainThread& m = *main_thread;
  if (wm_does_full_screen()) {
    request_wm_state("_NET_WM_STATE_FULLSCREEN", on);
  } else if (on && !m.covering_screen) {
    XWindowAttributes a;
    Window child;
    if (XGetWindowAttributes(m.display, m.main_xwin, &a)) {
      XTranslateCoordinates(m.display, m.main_xwin, a.root, 0, 0, &m.saved.x, &m.saved.y, &child);
      m.saved.w = a.width;
      m.saved.h = a.height;
    }
    XMoveResizeWindow(m.display, m.main_xwin, 0, 0,
                      static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                      static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)));
    m.covering_screen = true;
  } else if (!on && m.covering_screen) {
    XMoveResizeWindow(m.display, m.main_xwin, m.saved.x, m.saved.y,
                      static_cast<unsigned>(m.saved.w), static_cast<unsigned>(m.saved.h));
    m.covering_screen = false;
  }
  XFlush(m.display);
}

void apply(MailboxWork& work) {
  MainThread& m = *main_thread;
  if (work.frame) {
    m.frame_fresh = true;
    m.need_draw = true;
  }
  if (m.main_alive) {
    glutSetWindow(m.main_win);
    if (work.title) {
      glutSetWindowTitle(work.title->c_str());
      desktop::set_icon_name(m.display, m.main_xwin, *work.title);
    }
    if (work.icon) set_icon(*work.icon);
    if (work.full_screen) {
      m.square_pixels = *work.full_screen != 0;
      if (m.mapped)
        full_screen(m.square_pixels);
      else
        m.full_when_mapped = m.square_pixels;
      m.need_draw = true;
    }
    if (work.hide_pointer) glutSetCursor(GLUT_CURSOR_NONE);
  }
  if (work.dialog) {
    if (m.main_alive) {
      // The game sees no key while the report is up, and its keys' releases go there.
      release_held_keys();
      m.dialog->open(*work.dialog, m.main_xwin);
    } else {
      m.mailbox.answer(work.dialog->unanswered());
    }
  }
}

// Sleeps until the window system or the program thread has something for us.
void wait_for_work() {
  MainThread& m = *main_thread;
  if (XPending(m.display) > 0 || XPending(watch) > 0) return;
  if (game_xwin_gone && m.main_alive) return;
  pollfd fds[3] = {{m.mailbox.wake_fd(), POLLIN, 0},
                   {ConnectionNumber(m.display), POLLIN, 0},
                   {ConnectionNumber(watch), POLLIN, 0}};
  poll(fds, 3, -1);
}

// Keys and focus changes of the game window, and the report's window. A window destroyed
// by another client ends the program as after its close button, and nothing touches the
// window any more.
void serve_watched_window() {
  DialogWindow& dialog = *main_thread->dialog;
  while (XPending(watch) > 0) {
    XEvent e;
    XNextEvent(watch, &e);
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      continue;
    }
    // While a report is up the keyboard is the report's, wherever the focus went in the
    // program. (KeymapNotify names no window.)
    const bool keyboard = e.type == KeyPress || e.type == KeyRelease || e.type == KeymapNotify;
    if (dialog.is_open() && (keyboard || e.xany.window != game_xwin)) {
      dialog.event(e);
      continue;
    }
    if (e.type == KeymapNotify || e.xany.window != game_xwin) continue;  // a report gone
    switch (e.type) {
      case KeyPress:
      case KeyRelease:
        on_x_key(e.xkey);
        break;
      case FocusOut:
        on_focus_out(e.xfocus);
        break;
      case LeaveNotify:
        on_pointer_leave(watch, e.xcrossing);
        break;
      case DestroyNotify:
        game_xwin_gone = true;
        break;
    }
  }
  if (!game_xwin_gone || !main_thread->main_alive) return;
  on_main_close();
  // freeglut forgets the window now (its own request to destroy it fails quietly), or it
  // would do so at exit, long after us.
  glutDestroyWindow(main_thread->main_win);
}

// False when the connection cannot be made: the window would take no keys.
bool watch_game_window() {
  game_xwin = main_thread->main_xwin;
  game_xwin_gone = false;
  other_x_errors = XSetErrorHandler(on_x_error);
  watch = XOpenDisplay(DisplayString(main_thread->display));
  if (!watch) return false;
  // KeymapState: which keys are down when the window gets the keyboard, for a report that
  // is up then.
  XSelectInput(watch, game_xwin, StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                                     FocusChangeMask | LeaveWindowMask | KeymapStateMask);
  // A held key repeats its press alone, without a release before each repeat: it stays
  // down all along and its scan code is queued once.
  XkbSetDetectableAutoRepeat(watch, True, nullptr);
  XFlush(watch);
  return true;
}

void run_main_loop() {
  MainThread& m = *main_thread;
  for (;;) {
    // The program thread may be waiting for its frame to be taken: that comes first.
    MailboxWork work = m.mailbox.take(m.frame, m.frame_w, m.frame_h);
    serve_watched_window();
    apply(work);
    glutMainLoopEvent();
    if (m.need_draw) draw_main();
    if (work.program_ended) return;
    wait_for_work();
  }
}

void enter_executable_folder() {
  const std::string dir = detail::executable_folder();
  if (!dir.empty() && chdir(dir.c_str()) != 0) std::perror("chdir");
}

// Mesa's software renderer hands each frame to a pool of threads. Ours is one quad a
// frame, and on a screen this small the hand-off costs more than the extra threads save:
// it draws on the calling thread instead. Read when freeglut starts; a value the user set
// stays, and hardware drivers ignore it. Returns the connection it used, to be closed
// once freeglut has its own: closed just before, freeglut's own connection failed now and
// then with many programs starting at once. `display_name` is the display freeglut will
// open (null: the DISPLAY variable's).
Display* prefer_single_thread_software_gl(const char* display_name) {
  constexpr long kMaxPixels = 1920L * 1200L;  // what one thread fills at 60 frames a second
  if (std::getenv("LP_NUM_THREADS")) return nullptr;
  Display* d = XOpenDisplay(display_name);
  if (!d) return nullptr;  // freeglut reports the missing display
  const int screen = DefaultScreen(d);
  const long pixels = static_cast<long>(DisplayWidth(d, screen)) * DisplayHeight(d, screen);
  if (pixels <= kMaxPixels) setenv("LP_NUM_THREADS", "0", 0);
  return d;
}

// The display freeglut takes from the command line: the value of its last -display.
const char* display_option(int argc, char** argv) {
  const char* name = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-display") == 0) name = argv[++i];
  return name;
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

  // freeglut names the program after argv[0], which an empty command line lacks.
  char fallback_name[] = "korvanthex";
  char* no_arguments[] = {fallback_name, nullptr};
  if (argc < 1 || !argv || !argv[0]) {
    argc = 1;
    argv = no_arguments;
  }
  // The programs read no arguments; freeglut takes the window system's own (-display,
  // -geometry, -sync, ...) as X programs do, and the rest stays unread; -iconic is ours.
  // freeglut ends the process with code 1 when the display cannot be opened. The size
  // comes first, so that a -geometry given replaces it.
  glutInitWindowSize(640, 400);
  const bool iconic = desktop::take_iconic_option(argc, argv);
  Display* size_probe = prefer_single_thread_software_gl(display_option(argc, argv));
  glutInit(&argc, argv);
  if (size_probe) XCloseDisplay(size_probe);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
  if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
    std::fprintf(stderr, "No double-buffered display with depth and multisampling.\n");
    return 1;
  }
  // The windows themselves need neither: one textured quad, nothing smoothed. Depth and
  // samples would only make the renderer clear, fill and resolve more every frame.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

  // Without its sound device the game ends before any window shows.
  std::unique_ptr<SoundDevice> sound;
  if (options.audio) {
    int code = 0;
    sound = open_openal_device(code);
    if (!sound) return code;
  }

  auto state = std::make_unique<MainThread>();
  main_thread = state.get();
  // Closes what is still open; the windows go with freeglut's next turn.
  auto finish = [&](int code) {
    if (main_thread->dialog) main_thread->dialog->close(std::nullopt);
    if (main_thread->main_alive) {
      main_thread->main_alive = false;
      glutDestroyWindow(main_thread->main_win);
    }
    glutMainLoopEvent();
    if (watch) XCloseDisplay(watch);
    watch = nullptr;
    main_thread = nullptr;
    return code;
  };

  main_thread->main_win = glutCreateWindow("Untitled");
  main_thread->main_alive = true;
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    std::fprintf(stderr, "OpenGL could not be set up.\n");
    return finish(1);
  }
  // After glewInit: GLEW's GLX header routes these through pointers that it loads.
  main_thread->display = glXGetCurrentDisplay();
  main_thread->main_xwin = glXGetCurrentDrawable();
  const std::string program_name = desktop::program_file_name(argv[0]);
  desktop::set_window_class(main_thread->display, main_thread->main_xwin, program_name);
  // The program runs on while minimised; restored, the window shows the latest frame.
  if (iconic) desktop::minimise_at_start(main_thread->display, main_thread->main_xwin);
  if (!watch_game_window()) {
    std::fprintf(stderr, "No second connection to the display for the window's keys.\n");
    return finish(1);
  }
  main_thread->dialog = std::make_unique<DialogWindow>(watch, main_thread->mailbox, program_name);
  disable_vsync();
  glutDisplayFunc(on_main_display);
  glutReshapeFunc(on_main_reshape);
  glutCloseFunc(on_main_close);

  desktop::DesktopBackend backend(main_thread->mailbox, sound.get());
  install_backend(backend);
  int exit_code = 0;
  std::thread program([&] {
    // Fine-grained sleeps: the frame limiter sleeps exact rests of a few milliseconds.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    exit_code = run_program_logic(main_routine);
    main_thread->mailbox.post_program_end();
  });
  run_main_loop();
  program.join();
  return finish(exit_code);
}

}  // namespace kx
