/*
 * Lays out and draws a small message box in software and turns keyboard and mouse input into a
 * Yes, No or OK answer. The constructor splits the text into lines, picks OK alone for critical
 * reports or Yes and No otherwise, and sizes the box around the text and the button row. key and
 * mouse only change focus and pressed state, setting dirty_; pixels redraws the whole buffer
 * through render only when dirty_ is set. DialogKeys sits in front of key, filtering key presses
 * by whether their press was seen while the dialog was up.
 */
#include "platform/backends/desktop/dialog_view.h"

#include <algorithm>

#include "platform/fonts.h"

namespace kx::desktop {
namespace {

constexpr int kButtonW = 80;
constexpr int kButtonH = 26;
constexpr int kButtonGap = 8;
// The band is the button height plus 12 pixels above and below: 50 in all.
constexpr int kBandH = kButtonH + 2 * 12;
constexpr int kMinWidth = 260;
constexpr uint32_t kButtonPressed = 0xFFCCE4F7;

}  // namespace

DialogView::DialogView(const std::string& text, bool critical) : critical_(critical) {
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    // Every newline starts a new line, so a trailing newline adds an empty last line and empty
    // text gives one empty line.
    lines_.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  size_t longest = 0;
  for (const auto& l : lines_) longest = std::max(longest, l.size());

  if (critical)
    buttons_.push_back({DialogAnswer::ok, "OK", 0, 0, kButtonW, kButtonH});
  else {
    buttons_.push_back({DialogAnswer::yes, "Yes", 0, 0, kButtonW, kButtonH});
    buttons_.push_back({DialogAnswer::no, "No", 0, 0, kButtonW, kButtonH});
  }
  const int n = static_cast<int>(buttons_.size());
  // One button gives 80 pixels, two give 80 + 8 + 80 = 168.
  const int row_w = n * kButtonW + (n - 1) * kButtonGap;
  // Glyphs are 8 pixels wide, so the longest line's width in characters sets the text width.
  width_ = std::max({kMinWidth, 2 * kMargin + static_cast<int>(longest) * 8, row_w + 2 * kMargin});
  const int text_h = static_cast<int>(lines_.size()) * kLineHeight;
  height_ = kMargin + text_h + kMargin + kBandH;

  // Buttons sit right-aligned in the band at the bottom.
  int x = width_ - kMargin - row_w;
  // Centres the buttons vertically in the band: (50 - 26) / 2 = 12 pixels below its top.
  const int y = height_ - kBandH + (kBandH - kButtonH) / 2;
  for (auto& b : buttons_) {
    b.x = x;
    b.y = y;
    x += kButtonW + kButtonGap;
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, kBackground);
}

int DialogView::button_at(int x, int y) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Button& b = buttons_[i];
    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<int>(i);
  }
  return -1;
}

// The focus goes round: past the last button comes the first again, for Tab and the
// arrows alike, as in the system's message boxes. With OK alone it stays on OK.
std::optional<DialogAnswer> DialogView::key(DialogKey k) {
  const int n = static_cast<int>(buttons_.size());
  switch (k) {
    case DialogKey::next:
    case DialogKey::previous: {
      const int was = focused_;
      // Adding n - 1 instead of subtracting 1 keeps the modulus non-negative; with n = 1 the focus
      // stays 0 and nothing is redrawn.
      focused_ = (focused_ + (k == DialogKey::next ? 1 : n - 1)) % n;
      if (focused_ != was) dirty_ = true;
      return std::nullopt;
    }
    case DialogKey::enter:
    case DialogKey::space:
      return buttons_[focused_].answer;
    case DialogKey::yes:
      // A critical report has no Yes or No button, so these keys do nothing there.
      if (critical_) return std::nullopt;
      return DialogAnswer::yes;
    case DialogKey::no:
      if (critical_) return std::nullopt;
      return DialogAnswer::no;
    case DialogKey::close:
      return critical_ ? DialogAnswer::ok : DialogAnswer::no;
    case DialogKey::other:
      break;
  }
  return std::nullopt;
}

std::optional<DialogAnswer> DialogView::mouse(bool down, int x, int y) {
  const int hit = button_at(x, y);
  if (down) {
    if (hit != pressed_) dirty_ = true;
    pressed_ = hit;
    return std::nullopt;
  }
  const int was = pressed_;
  if (was != -1) dirty_ = true;
  pressed_ = -1;
  // A click counts only when released over the same button it was pressed on; dragging off cancels
  // it.
  if (was != -1 && hit == was) return buttons_[was].answer;
  return std::nullopt;
}

void DialogKeys::keyboard(const Down& down) {
  for (size_t code = 0; code < keys_.size(); ++code) {
    Key& k = keys_[code];
    // Keys already held when this snapshot is taken become elsewhere, so their later repeats and
    // releases cannot trigger the dialog.
    if (!down[code])
      k = Key{};
    else if (k.state == State::up)
      k.state = State::elsewhere;
  }
}

std::optional<DialogAnswer> DialogKeys::press(unsigned keycode, DialogKey k, DialogView& view) {
  if (keycode >= keys_.size()) return std::nullopt;
  Key& key = keys_[keycode];
  if (key.state == State::elsewhere) return std::nullopt;
  const auto moves = [](DialogKey d) { return d == DialogKey::next || d == DialogKey::previous; };
  // The key went down while the dialog was up; further presses without a release are auto-repeats.
  if (key.state == State::here) {
    // An auto-repeat: Shift may have turned Tab's way meanwhile.
    if (moves(key.pressed_as) && moves(k)) return view.key(k);
    return std::nullopt;
  }
  key = Key{State::here, k};
  if (k == DialogKey::space) return std::nullopt;  // it presses on its release
  return view.key(k);
}

std::optional<DialogAnswer> DialogKeys::release(unsigned keycode, DialogView& view) {
  if (keycode >= keys_.size()) return std::nullopt;
  const Key key = keys_[keycode];
  keys_[keycode] = Key{};
  // Space answers only if its press was seen here, matching the release-time behaviour noted in
  // press.
  if (key.state == State::here && key.pressed_as == DialogKey::space)
    return view.key(DialogKey::space);
  return std::nullopt;
}

const std::vector<uint32_t>& DialogView::pixels() {
  // Drawing is deferred until the pixels are asked for, so several state changes cost one render.
  if (dirty_) render();
  return pixels_;
}

void DialogView::fill(int x, int y, int w, int h, uint32_t c) {
  // The loops clip to the buffer, so rectangles partly or wholly outside it write only what lies
  // inside.
  for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx)
      pixels_[static_cast<size_t>(yy) * width_ + xx] = c;
}

void DialogView::text(int x, int y, const std::string& s, uint32_t c) {
  for (unsigned char ch : s) {
    const uint8_t* rows = detail::glyph_rows(16, ch);
    // A null glyph draws nothing, but x still advances by one cell.
    for (int r = 0; r < 16 && rows; ++r)
      for (int b = 0; b < 8; ++b)
        if (rows[r] & (0x80 >> b)) fill(x + b, y + r, 1, 1, c);
    x += 8;
  }
}

void DialogView::render() {
  std::fill(pixels_.begin(), pixels_.end(), kBackground);
  fill(0, height_ - kBandH, width_, kBandH, kBand);
  for (size_t i = 0; i < lines_.size(); ++i)
    text(kMargin, kMargin + static_cast<int>(i) * kLineHeight, lines_[i], kInk);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Button& b = buttons_[i];
    const bool has_focus = static_cast<int>(i) == focused_;
    // The focused button gets a 2-pixel edge in the focus colour, others a 1-pixel edge.
    const int edge = has_focus ? 2 : 1;
    fill(b.x, b.y, b.w, b.h, has_focus ? kFocusEdge : kButtonEdge);
    fill(b.x + edge, b.y + edge, b.w - 2 * edge, b.h - 2 * edge,
         static_cast<int>(i) == pressed_ ? kButtonPressed : kButtonFace);
    const int tw = static_cast<int>(b.label.size()) * 8;
    // Centres the label: "Yes" is 24 pixels wide, so it starts (80 - 24) / 2 = 28 pixels in, and
    // (26 - 16) / 2 = 5 pixels down.
    text(b.x + (b.w - tw) / 2, b.y + (b.h - 16) / 2, b.label, kInk);
  }
  dirty_ = false;
}

}  // namespace kx::desktop
