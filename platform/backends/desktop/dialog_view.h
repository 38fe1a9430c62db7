// The error report's contents: layout, pixels and answers, and which key events answer
// it, apart from any window. The main thread shows it in a window of its own.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace kx::desktop {

// What a key does in a report, whatever the window system calls it. Enter and Space both
// press the focused button: Enter as it goes down, Space as it comes up. Close (Alt+F4)
// answers as the window's close button: No, or OK alone.
enum class DialogKey { next, previous, enter, space, yes, no, close, other };

class DialogView {
 public:
  // `text` lines are separated by '\n'. A critical report has OK alone, else Yes and No.
  DialogView(const std::string& text, bool critical);

  int width() const { return width_; }
  int height() const { return height_; }
  // w*h pixels 0xAARRGGBB, top row first; re-rendered after a change.
  const std::vector<uint32_t>& pixels();
  bool changed() const { return dirty_; }

  // A key that acts in the dialog (DialogKeys tells when); an answer when it gives one.
  std::optional<DialogAnswer> key(DialogKey k);
  // The button that a press answers with, drawn with a blue edge: the first on opening.
  int focused() const { return focused_; }
  // Left mouse button: a press and a release on the same button answer.
  std::optional<DialogAnswer> mouse(bool down, int x, int y);

  struct Button {
    DialogAnswer answer;
    std::string label;
    int x, y, w, h;
  };
  const std::vector<Button>& buttons() const { return buttons_; }
  // Top-left corner of the first text line.
  int text_x() const { return kMargin; }
  int text_y() const { return kMargin; }

  static constexpr int kMargin = 16;
  static constexpr int kLineHeight = 16;
  static constexpr uint32_t kBackground = 0xFFFFFFFF;
  static constexpr uint32_t kBand = 0xFFF0F0F0;
  static constexpr uint32_t kInk = 0xFF000000;
  static constexpr uint32_t kButtonFace = 0xFFE1E1E1;
  static constexpr uint32_t kButtonEdge = 0xFFADADAD;
  static constexpr uint32_t kFocusEdge = 0xFF0078D7;  // 2 pixels wide

 private:
  int button_at(int x, int y) const;
  void render();
  void fill(int x, int y, int w, int h, uint32_t c);
  void text(int x, int y, const std::string& s, uint32_t c);

  std::vector<std::string> lines_;
  std::vector<Button> buttons_;
  bool critical_;
  int width_ = 0, height_ = 0;
  int pressed_ = -1;
  int focused_ = 0;
  bool dirty_ = true;
  std::vector<uint32_t> pixels_;
};

// Which key events act in a report: only those of a key pressed while the report had the
// keyboard. A key already down when it opened, or pressed elsewhere, does nothing, by its
// auto-repeats or by its release, until it has come up; so a key held in play (Space, the
// laser) cannot answer the report it opens, nor one repeat answer the next report. Keys
// are told apart by their key code; an auto-repeat is a press without a release before it.
class DialogKeys {
 public:
  using Down = std::bitset<256>;  // by key code

  // The keys down now: when the report opens, and when the keyboard comes back to it.
  // A key down that was not pressed here counts as pressed elsewhere; a key up is up,
  // whether its release was seen or not.
  void keyboard(const Down& down);
  // A press or an auto-repeat; what `view` does with it. Only Tab and the arrows act on
  // their repeats: they move the focus.
  std::optional<DialogAnswer> press(unsigned keycode, DialogKey k, DialogView& view);
  // A release; Space pressed here presses the focused button now.
  std::optional<DialogAnswer> release(unsigned keycode, DialogView& view);

 private:
  enum class State : uint8_t { up, elsewhere, here };
  struct Key {
    State state = State::up;
    DialogKey pressed_as = DialogKey::other;  // what it did when it went down here
  };
  std::array<Key, 256> keys_{};
};

}  // namespace kx::desktop
