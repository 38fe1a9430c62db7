// Which key types which character on a US keyboard, as set-1 scan codes. Shared by the
// desktop backend (the window's key callbacks name characters only) and the headless
// backend (tests type text); plain C++, no window-system header.
#pragma once
#include <array>

namespace kx {

namespace detail {

constexpr std::array<unsigned char, 256> build_us_layout() {
  std::array<unsigned char, 256> t{};
  auto row = [&t](const char* keys, const char* shifted, int first) {
    for (int i = 0; keys[i]; ++i) {
      t[static_cast<unsigned char>(keys[i])] = static_cast<unsigned char>(first + i);
      t[static_cast<unsigned char>(shifted[i])] = static_cast<unsigned char>(first + i);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 2);
  row("qwertyuiop[]", "QWERTYUIOP{}", 16);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
  row("zxcvbnm,./", "ZXCVBNM<>?", 44);
  t['\\'] = 43;
  t['|'] = 43;
  t[' '] = 57;
  t[27] = 1;
  t[8] = 14;
  t[9] = 15;
  t[13] = 28;
  t[10] = 28;
  t[127] = 83;  // Delete
  // Ctrl+letter types the letter's control code.
  for (int c = 1; c <= 26; ++c)
    if (c != 8 && c != 9 && c != 10 && c != 13) t[c] = t['a' + c - 1];
  return t;
}

inline constexpr std::array<unsigned char, 256> kUsLayout = build_us_layout();

}  // namespace detail

// The scan code of the key that types `c`; 0 for characters no US key types.
constexpr int us_scan_code(unsigned char c) { return detail::kUsLayout[c]; }

}  // namespace kx
