// A small program on the real desktop backend for the window tests. It draws, reads keys
// and raises errors through the ordinary operations, and writes what it saw to a log so
// that the scripts can compare it with what they did to the window.
//
//   window_probe MODE LOG [EXTRA]
//     draw      320x200 pattern, windowed; EXTRA: where to write the expected picture (PPM)
//     full      the same in full screen
//     keys      logs read_key, key_down and read_port as they change
//     errors    three reports (5), each answered by the script; logs the steps it passes
//     critical  one critical report (300)
//     close     writes a line to the file EXTRA without closing it, then waits
//     close-audio  the same with the audio device open, as the game has it
//     late      a step that works for 1.5 s without calling the layer, then fails
//     window    title and icons, one after the other, each after a key press
//     audio     opens the audio device as the game does, then ends by itself
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/platform.h"

using namespace kx;

namespace {

std::ofstream g_log;

void note(const std::string& line) {
  g_log << line << std::endl;  // flushed at once: the script reads it while we run
}

// The picture the tests look for: four quadrants, and one-pixel marks that show the scale.
uint32_t pattern(int x, int y) {
  if (x == 5 && y == 5) return 0xFFFFFF00;
  if (x == 314 && y == 194) return 0xFFFF00FF;
  if (x == 160 && y == 100) return 0xFF00FFFF;
  const bool right = x >= 160, bottom = y >= 100;
  if (!right && !bottom) return 0xFFC00000;
  if (right && !bottom) return 0xFF00A000;
  if (!right && bottom) return 0xFF0000C0;
  return 0xFFFFFFFF;
}

void draw_pattern() {
  const ImageHandle screen = new_image(320, 200, 32);
  set_screen(screen);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) set_pixel(static_cast<float>(x), static_cast<float>(y), pattern(x, y));
  display_frame();
}

void write_expected(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n320 200\n255\n";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = pattern(x, y);
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
}

// Waits for the window to be closed; a probe nobody closes gives up with code 3.
[[noreturn]] void idle() {
  for (int i = 0; i < 3000; ++i) delay_seconds(0.02);
  throw ProgramEnd{3};
}

void keys() {
  draw_pattern();
  note("ready");
  const int watched[] = {'a', 'A', 'z', '1', ' ', 13, 27, 0xE9, kKeyUp, kKeyDown, kKeyLeft, kKeyRight, 83 * 256};
  bool held[sizeof watched / sizeof watched[0]] = {};
  int last_port = -1;
  for (int i = 0; i < 12000; ++i) {
    const Text k = read_key();
    if (!k.empty()) {
      std::string line = "key";
      for (unsigned char c : k) line += " " + std::to_string(c);
      note(line);
    }
    for (size_t n = 0; n < sizeof watched / sizeof watched[0]; ++n) {
      const bool now = key_down(watched[n]) == kTrue;
      if (now != held[n]) note((now ? "down " : "up ") + std::to_string(watched[n]));
      held[n] = now;
    }
    // An empty queue reads its head byte again, so only changes are news.
    const int port = read_port(0x60);
    if (port != last_port) note("port " + std::to_string(port));
    last_port = port;
    limit_frame_rate(400);
  }
  throw ProgramEnd{3};
}

void errors() {
  draw_pattern();
  note("ready");
  step(10, [] { raise_runtime_error(5); });
  note("after 10");
  step(11, [] { raise_runtime_error(5); });
  note("after 11");
  step(12, [] { raise_runtime_error(5); });
  note("after 12");
}

void critical() {
  draw_pattern();
  note("ready");
  step(20, [] { raise_runtime_error(300); });
  note("after 20");
}

void close_mode(const std::string& data_file) {
  draw_pattern();
  open_file(data_file, kFileOutput, 1);
  file_print(1, "written before the close", true);
  note("ready");
  idle();
}

// A close that comes while a step is busy ends the program at the step's end, without
// a report about the step's error.
void late() {
  draw_pattern();
  note("ready");
  step(30, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    raise_runtime_error(5);
  });
  note("after 30");
}

void window_mode() {
  note("untitled");
  wait_for_key();
  set_window_title("Korvanthex Probe");
  set_window_icon();
  note("builtin icon");
  wait_for_key();
  const ImageHandle icon = new_image(8, 4, 32);
  set_screen(icon);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) set_pixel(static_cast<float>(x), static_cast<float>(y), make_rgb32(x * 32, y * 64, 7));
  set_window_icon(icon);
  note("image icon");
  hide_mouse_pointer();
  idle();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODE LOG [EXTRA]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string extra = argc > 3 ? argv[3] : "";
  g_log.open(argv[2]);
  DesktopOptions options;
  options.audio = mode == "audio" || mode == "close-audio";
  return run_desktop(argc, argv, [&] {
    if (mode == "draw" || mode == "full") {
      if (mode == "full") set_full_screen(2);
      draw_pattern();
      if (!extra.empty()) write_expected(extra);
      note("folder " + current_folder());
      note("ready");
      idle();
    } else if (mode == "keys") {
      keys();
    } else if (mode == "errors") {
      errors();
    } else if (mode == "critical") {
      critical();
    } else if (mode == "close" || mode == "close-audio") {
      close_mode(extra);
    } else if (mode == "late") {
      late();
    } else if (mode == "window") {
      window_mode();
    } else if (mode == "audio") {
      note(backend().sound() ? "audio device" : "no audio device");
      end_program_silently();
    }
  }, options);
}
