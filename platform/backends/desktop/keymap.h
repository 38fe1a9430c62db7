// Turns the game window's X key events into the core's key events (set-1 scan codes), and
// keeps which physical keys are down.
#pragma once
#include <array>
#include <optional>
#include <vector>

#include <X11/X.h>

#include "platform/backend.h"
#include "platform/backends/desktop/dialog_view.h"

namespace kx::desktop {

// A key that types the character c (Latin-1, as XLookupString gives it). Scan codes follow
// a US layout; keys that type a character outside it carry scan code 0, and their releases
// carry the character so that the key comes up again.
KeyEvent key_from_char(unsigned char c, bool down);

// A key that types nothing, by its key symbol; nothing for modifier keys and keys we do not
// know.
std::optional<KeyEvent> key_from_keysym(KeySym sym, bool down);

// An X key event as XLookupString reads it: the text it types (len bytes) and its symbol.
std::optional<KeyEvent> key_from_x(KeySym sym, const char* text, int len, bool down);

// A key pressed in the error report, by its symbol as XLookupString reads it. `shift`: Shift
// is held, for keyboard maps that give Shift+Tab as Tab rather than ISO_Left_Tab. `alt`: Alt
// is held (Alt+F4 closes the report).
DialogKey dialog_key(KeySym sym, bool shift, bool alt = false);

// The keys that are down, told apart by their X key code: a key comes up as the key that
// went down, whatever its release would type now (Shift let go meanwhile, or the key's
// mapping changed), and every held key can be brought up at once when the window loses
// the keyboard.
class HeldKeys {
 public:
  // A press or an auto-repeat of a key that types `e` (none: a key the programs do not
  // see). Returns the events to feed, in order: a repeat that types something else first
  // brings up what the key held before, unless the scan code alone tells the key.
  std::vector<KeyEvent> press(unsigned keycode, const std::optional<KeyEvent>& e);
  // The key's release, which would type `e` now; the release of the press when it was seen.
  std::optional<KeyEvent> release(unsigned keycode, const std::optional<KeyEvent>& e);
  // Releases of every held key, in key-code order; none is held afterwards.
  std::vector<KeyEvent> release_all();

 private:
  std::array<std::optional<KeyEvent>, 256> down_{};  // by key code (X uses 8 to 255)
};

// Whether the keyboard goes with the pointer as it leaves the window (a LeaveNotify's mode
// and detail): unless the focus is set on the window itself, keys go to the window under
// the pointer (focus PointerRoot or an ancestor such as the root window, as without a
// window manager or with one that focuses by pointer). Leaving into a window of our own, or
// a pointer grab taking the pointer while it is still over the window, takes nothing.
bool keyboard_leaves_with_pointer(int mode, int detail, bool focus_on_window);

}  // namespace kx::desktop
