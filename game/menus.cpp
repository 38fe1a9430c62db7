// The difficulty menu and the music menu: drawn once on the shown page, then a key decides.
// No frame limiter here: read_key gives up the time slice on every call.
#include <array>

#include "game/drawing.h"
#include "game/game.h"
#include "game/lines.h"
#include "game/screens.h"
#include "platform/platform.h"

namespace kx {
namespace {

struct MenuLine {
  const char* text;
  int32_t row;
  Rgb colour;
};

using Menu = std::array<MenuLine, 4>;

constexpr Menu kDifficultyMenu = {{
    {"DIFFICULTY:", 5, kYellow},
    {"1: EASY", 6, kBlue},
    {"2: MEDIUM", 7, kBrightGreen},
    {"3: HARD", 8, kBrightRed},
}};

constexpr Menu kMusicMenu = {{
    {"MUSIC:", 5, kYellow},
    {"1: SONG 1", 6, kBlue},
    {"2: SONG 2", 7, kBrightGreen},
    {"3: SONG 3", 8, kBrightRed},
}};

constexpr int32_t kMenuColumn = 9;
const Text kEsc = "\x1b";

struct Difficulty {
  const char* key;
  int32_t spawn_range;
  const char* label;
  float factor;
};

constexpr std::array<Difficulty, 3> kDifficulties = {{
    {"1", 32000, " [ON EASY]", 3},
    {"2", 16000, " [ON MEDIUM]", 2},
    {"3", 8000, " [ON HARD]", 1},
}};

void draw_menu(const Menu& menu, unsigned clear_line, unsigned first_line, unsigned frame_line) {
  step(clear_line, [] { clear_screen(); });
  for (size_t i = 0; i < menu.size(); ++i) {
    const MenuLine& l = menu[i];
    step(first_line + static_cast<unsigned>(i), [&] {
      set_color(colour(l.colour));
      locate_cursor(l.row, kMenuColumn);
      print_string(l.text, true);
    });
  }
  step(frame_line, [] { display_frame(); });
}

// True once "1", "2" or "3" has set the difficulty; false on Esc (back to the title loop).
bool difficulty_menu() {
  draw_menu(kDifficultyMenu, line::difficulty_clear, line::difficulty_lines, line::difficulty_frame);
  for (;;) {
    step(line::difficulty_key, [] { game.typed_key = read_key(); });
    bool chosen = false;
    step(line::difficulty_choice, [&] {
      for (const Difficulty& d : kDifficulties) {
        if (game.typed_key != d.key) continue;
        game.spawn_range = d.spawn_range;
        game.difficulty_label = d.label;
        game.difficulty_factor = d.factor;
        chosen = true;
      }
    });
    if (chosen) break;
    if (game.typed_key == kEsc) {
      step(line::difficulty_back, [] { clear_key_buffers(); });
      return false;
    }
  }
  // Keys typed before the music menu is drawn are dropped.
  step(line::difficulty_clear_keys, [] { clear_key_buffers(); });
  return true;
}

// True once a track is chosen ("0" keeps the empty choice, the plain game track; "4" is
// the alternative track although the menu does not show it); false on Esc.
bool music_menu() {
  draw_menu(kMusicMenu, line::music_clear, line::music_lines, line::music_frame);
  for (;;) {
    step(line::music_key, [] { game.typed_key = read_key(); });
    if (game.typed_key == "0") return true;
    bool chosen = false;
    step(line::music_choice, [&] {
      for (const char* digit : {"1", "2", "3", "4"}) {
        if (game.typed_key != digit) continue;
        game.song_choice = digit;
        chosen = true;
      }
    });
    if (chosen) return true;
    if (game.typed_key == kEsc) return false;
  }
}

}  // namespace

bool game_menus() {
  for (;;) {
    if (!difficulty_menu()) return false;
    if (music_menu()) return true;
  }
}

}  // namespace kx
