// Turns freeglut's key callbacks into the core's key events (set-1 scan codes).
#pragma once
#include <optional>

#include "platform/backend.h"

namespace kx::desktop {

// A character key from glutKeyboardFunc/UpFunc. Scan codes follow a US layout; keys
// that type a character outside it carry scan code 0, and their releases carry the
// character so that the key comes up again.
KeyEvent key_from_char(unsigned char c, bool down);

// A key from glutSpecialFunc/UpFunc; nothing for modifier keys and keys we do not know.
std::optional<KeyEvent> key_from_special(int glut_key, bool down);

}  // namespace kx::desktop
