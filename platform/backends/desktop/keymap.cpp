#include "platform/backends/desktop/keymap.h"

#include <X11/keysym.h>

#include "platform/backends/us_layout.h"

namespace kx::desktop {
namespace {

struct SymScan {
  KeySym sym;
  int scan;
};

// Keys without a character; the keypad's own keys (Num Lock off) are the same keys to us.
constexpr SymScan kKeysWithoutCharacter[] = {
    {XK_F1, 59},         {XK_F2, 60},          {XK_F3, 61},        {XK_F4, 62},
    {XK_F5, 63},         {XK_F6, 64},          {XK_F7, 65},        {XK_F8, 66},
    {XK_F9, 67},         {XK_F10, 68},         {XK_F11, 87},       {XK_F12, 88},
    {XK_Home, 71},       {XK_KP_Home, 71},     {XK_Up, 72},        {XK_KP_Up, 72},
    {XK_Prior, 73},      {XK_KP_Prior, 73},    {XK_Left, 75},      {XK_KP_Left, 75},
    {XK_Begin, 76},      {XK_KP_Begin, 76},    {XK_Right, 77},     {XK_KP_Right, 77},
    {XK_End, 79},        {XK_KP_End, 79},      {XK_Down, 80},      {XK_KP_Down, 80},
    {XK_Next, 81},       {XK_KP_Next, 81},     {XK_Insert, 82},    {XK_KP_Insert, 82},
    {XK_Delete, 83},     {XK_KP_Delete, 83},
};

KeyEvent release_of(const KeyEvent& press) {
  return KeyEvent{false, press.scan, press.scan == 0 ? press.ch : 0};
}

}  // namespace

KeyEvent key_from_char(unsigned char c, bool down) {
  // X hands Delete over as the character 127; it types nothing.
  if (c == 127) return KeyEvent{down, 83, 0};
  const int scan = us_scan_code(c);
  // A release names its key by scan code; a key without one only by its character.
  return KeyEvent{down, scan, down || scan == 0 ? c : 0};
}

std::optional<KeyEvent> key_from_keysym(KeySym sym, bool down) {
  // Shift, Ctrl, Alt, Super and Num Lock alone are no keys to the programs: they would
  // reach read_key as keys without a character.
  for (const SymScan& k : kKeysWithoutCharacter)
    if (k.sym == sym) return KeyEvent{down, k.scan, 0};
  return std::nullopt;
}

std::optional<KeyEvent> key_from_x(KeySym sym, const char* text, int len, bool down) {
  if (len > 0) return key_from_char(static_cast<unsigned char>(text[0]), down);
  return key_from_keysym(sym, down);
}

DialogKey dialog_key(KeySym sym, bool shift, bool alt) {
  switch (sym) {
    case XK_F4:
      return alt ? DialogKey::close : DialogKey::other;
    case XK_Tab:
    case XK_KP_Tab:
      return shift ? DialogKey::previous : DialogKey::next;
    case XK_ISO_Left_Tab:
    case XK_Left:
    case XK_KP_Left:
      return DialogKey::previous;
    case XK_Right:
    case XK_KP_Right:
      return DialogKey::next;
    case XK_Return:
    case XK_KP_Enter:
      return DialogKey::enter;
    case XK_space:
      return DialogKey::space;
    case XK_y:
    case XK_Y:
      return DialogKey::yes;
    case XK_n:
    case XK_N:
      return DialogKey::no;
    default:
      return DialogKey::other;
  }
}

std::vector<KeyEvent> HeldKeys::press(unsigned keycode, const std::optional<KeyEvent>& e) {
  if (!e) return {};
  if (keycode >= down_.size()) return {*e};
  std::vector<KeyEvent> out;
  std::optional<KeyEvent>& before = down_[keycode];
  // The core moves a key with a scan code to its new character by itself.
  const bool same_key = before && before->scan == e->scan && (e->scan != 0 || before->ch == e->ch);
  if (before && !same_key) out.push_back(release_of(*before));
  out.push_back(*e);
  before = *e;
  return out;
}

std::optional<KeyEvent> HeldKeys::release(unsigned keycode, const std::optional<KeyEvent>& e) {
  if (keycode >= down_.size() || !down_[keycode]) return e;
  const KeyEvent up = release_of(*down_[keycode]);
  down_[keycode].reset();
  return up;
}

std::vector<KeyEvent> HeldKeys::release_all() {
  std::vector<KeyEvent> out;
  for (auto& k : down_)
    if (k) {
      out.push_back(release_of(*k));
      k.reset();
    }
  return out;
}

bool keyboard_leaves_with_pointer(int mode, int detail, bool focus_on_window) {
  if (mode == NotifyGrab || detail == NotifyInferior) return false;
  return !focus_on_window;
}

}  // namespace kx::desktop
