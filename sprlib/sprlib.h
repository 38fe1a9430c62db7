// The sprite library: 64 sprite slots (picture, rectangle, scale) and the routines that
// load, copy, free, place, move, scale, measure and draw them.
//
// Page 0 is the clean page (normally the drawing page), page 1 the shown page; every draw
// goes to page 1 and leaves page 0 as the drawing page again. Slot numbers are floats,
// rounded to the nearest slot, ties to even; a number outside 0..63 is error 9.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace kx {

struct SpriteSlot {
  ImageHandle image = 0;  // 0: none yet (it also names page 0); -1: the last load failed
  float x1 = 0;           // inclusive pixel rectangle on the screen
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
  float scale_x = 0;  // percent of the picture's size; 100 = natural size
  float scale_y = 0;
  bool operator==(const SpriteSlot&) const = default;
};

inline constexpr int kSpriteSlotCount = 64;
inline constexpr PageNumber clean_page = 0;
inline constexpr PageNumber shown_page = 1;

// The table and the set-up flag; zero at program start. The game's restart zeroes both and
// frees the pictures.
extern std::array<SpriteSlot, kSpriteSlotCount> sprite_slots;
extern float sprite_lib_ready;

// Both back to zero; the pictures the slots name are not freed.
void sprite_lib_reset();

// Once per run of the title screen: drawing page 0, shown page 1, manual presentation.
// A second call without a restart in between ends the program through end_program.
void sprite_lib_init();

void sprite_load(float slot, const Text& file_name);
void sprite_copy(float source_slot, float destination_slot);
void sprite_from_image(float slot, ImageHandle image);
void sprite_free(float slot);
void sprite_draw(float slot, float keep);
void sprite_draw_at(float slot, float x, float y, float keep);
void sprite_move(float slot, float dx, float dy);
void sprite_place(float slot, float x, float y);
void sprite_set_scale(float slot, float sx, float sy);
void sprite_change_scale(float slot, float dsx, float dsy);
float sprite_x(float slot);
float sprite_y(float slot);
float sprite_x_alt(float slot);
float sprite_y_alt(float slot);
float sprite_get_scale_x(float slot);
float sprite_get_scale_y(float slot);

}  // namespace kx
