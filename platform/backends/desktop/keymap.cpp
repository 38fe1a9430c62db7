#include "platform/backends/desktop/keymap.h"

#include <GL/freeglut.h>

#include "platform/backends/us_layout.h"

namespace kx::desktop {

KeyEvent key_from_char(unsigned char c, bool down) {
  // X hands Delete over as the character 127; it types nothing.
  if (c == 127) return KeyEvent{down, 83, 0};
  const int scan = us_scan_code(c);
  // A release names its key by scan code; a key without one only by its character.
  return KeyEvent{down, scan, down || scan == 0 ? c : 0};
}

std::optional<KeyEvent> key_from_special(int glut_key, bool down) {
  int scan = 0;
  if (glut_key >= GLUT_KEY_F1 && glut_key <= GLUT_KEY_F10) {
    scan = 58 + glut_key;  // F1 59 .. F10 68
  } else {
    switch (glut_key) {
      case GLUT_KEY_F11: scan = 87; break;
      case GLUT_KEY_F12: scan = 88; break;
      case GLUT_KEY_HOME: scan = 71; break;
      case GLUT_KEY_UP: scan = 72; break;
      case GLUT_KEY_PAGE_UP: scan = 73; break;
      case GLUT_KEY_LEFT: scan = 75; break;
      case GLUT_KEY_BEGIN: scan = 76; break;
      case GLUT_KEY_RIGHT: scan = 77; break;
      case GLUT_KEY_END: scan = 79; break;
      case GLUT_KEY_DOWN: scan = 80; break;
      case GLUT_KEY_PAGE_DOWN: scan = 81; break;
      case GLUT_KEY_INSERT: scan = 82; break;
      case GLUT_KEY_DELETE: scan = 83; break;
      // Shift, Ctrl, Alt, Super and Num Lock alone are no keys to the programs: they
      // would reach read_key as keys without a character.
      default: return std::nullopt;
    }
  }
  return KeyEvent{down, scan, 0};
}

}  // namespace kx::desktop
