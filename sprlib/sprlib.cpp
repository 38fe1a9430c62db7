#include "sprlib/sprlib.h"

#include <cmath>

#include "platform/platform.h"

namespace kx {

std::array<SpriteSlot, kSpriteSlotCount> sprite_slots{};
float sprite_lib_ready = 0;

namespace {

// Each routine is a fixed run of steps; an error report names the step's line in SPRLIB.
template <class F>
void lib_step(unsigned line, F&& body) {
  step(Module::sprlib, line, body);
}

// Rounds a slot number to the nearest slot, ties to even. A bad number (out of range or
// not a number) raises error 9 and yields nullptr.
SpriteSlot* find_slot(float slot) {
  const float r = std::nearbyint(slot);
  if (r >= 0.0f && r <= static_cast<float>(kSpriteSlotCount - 1))
    return &sprite_slots[static_cast<size_t>(r)];
  raise_runtime_error(9);
  return nullptr;
}

// A step that only reads a slot goes on with slot 0 in place of a bad one; the error
// pending then makes the platform operations of the step (all but put_image) do nothing.
const SpriteSlot& read_slot(float slot) {
  const SpriteSlot* s = find_slot(slot);
  return s ? *s : sprite_slots[0];
}

// A step that stores into a slot is skipped whole when the slot is bad.
SpriteSlot* store_slot(float slot) { return find_slot(slot); }

// One corner of the rectangle, in 32-bit floats rounded after every operation, in this
// order: divide by 100, multiply by the size, add the origin, subtract 1.
float corner(float scale, int32_t size, float origin) {
  float v = scale / 100.0f;
  v = v * static_cast<float>(size);
  v = v + origin;
  v = v - 1.0f;
  return v;
}

void store_x2(float slot) {
  if (SpriteSlot* s = store_slot(slot)) {
    const int32_t w = image_width(s->image);
    s->x2 = corner(s->scale_x, w, s->x1);
  }
}

void store_y2(float slot) {
  if (SpriteSlot* s = store_slot(slot)) {
    const int32_t h = image_height(s->image);
    s->y2 = corner(s->scale_y, h, s->y1);
  }
}

// The corner rule's two steps, x2 at `line` and y2 at the next.
void corner_steps(unsigned line, float slot) {
  lib_step(line, [&] { store_x2(slot); });
  lib_step(line + 1, [&] { store_y2(slot); });
}

// scales := 100, scale_x at `line` and scale_y at the next.
void natural_scale_steps(unsigned line, float slot) {
  lib_step(line, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_x = 100.0f;
  });
  lib_step(line + 1, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_y = 100.0f;
  });
}

// keep = 0 (or -0) restores the shown page from the clean page first; NaN does not.
void restore_shown_page(float keep) {
  if (keep == 0.0f) copy_page(clean_page, shown_page);
}

}  // namespace

// --- set-up --------------------------------------------------------------------------------

void sprite_lib_reset() {
  sprite_slots = {};
  sprite_lib_ready = 0;
}

void sprite_lib_init() {
  if (error_pending()) return;
  lib_step(1, [] {});
  lib_step(2, [] {
    // Not 0 (NaN included): the set-up already ran in this game; the program ends here.
    if (sprite_lib_ready != 0.0f) end_program();
  });
  lib_step(10, [] { set_screen(clean_page, shown_page); });
  lib_step(11, [] { display_frame(); });
  lib_step(12, [] { sprite_lib_ready = 1.0f; });
  lib_step(13, [] {});
}

// --- loading and freeing ---------------------------------------------------------------------

void sprite_load(float slot, const Text& file_name) {
  if (error_pending()) return;
  lib_step(16, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->image = load_image(file_name);
  });
  natural_scale_steps(17, slot);
}

void sprite_copy(float source_slot, float destination_slot) {
  if (error_pending()) return;
  lib_step(21, [&] {
    if (SpriteSlot* d = store_slot(destination_slot)) {
      // A bad source reads slot 0 with error 9 pending: copy_image then gives 0.
      const ImageHandle from = read_slot(source_slot).image;
      d->image = copy_image(from);
    }
  });
  natural_scale_steps(22, destination_slot);
}

void sprite_from_image(float slot, ImageHandle image) {
  if (error_pending()) return;
  lib_step(26, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->image = copy_image(image);
  });
  natural_scale_steps(27, slot);
}

void sprite_free(float slot) {
  if (error_pending()) return;
  lib_step(31, [&] { free_image(read_slot(slot).image); });
  lib_step(32, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->x1 = 0.0f;
  });
  lib_step(33, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->x2 = 0.0f;
  });
  lib_step(34, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->y1 = 0.0f;
  });
  lib_step(35, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->y2 = 0.0f;
  });
}

// --- drawing ---------------------------------------------------------------------------------

void sprite_draw(float slot, float keep) {
  if (error_pending()) return;
  lib_step(38, [&] { restore_shown_page(keep); });
  lib_step(39, [] { set_screen(shown_page, shown_page); });
  lib_step(40, [&] {
    const SpriteSlot& s = read_slot(slot);
    put_image(s.x1, s.y1, s.x2, s.y2, s.image);
  });
  lib_step(41, [] { set_screen(clean_page, shown_page); });
}

void sprite_draw_at(float slot, float x, float y, float keep) {
  if (error_pending()) return;
  lib_step(44, [&] { restore_shown_page(keep); });
  lib_step(45, [] { set_screen(shown_page, shown_page); });
  lib_step(46, [&] {
    const SpriteSlot& s = read_slot(slot);
    const float bottom = corner(s.scale_y, image_height(s.image), y);
    const float right = corner(s.scale_x, image_width(s.image), x);
    put_image(x, y, right, bottom, s.image);
  });
  lib_step(47, [] { set_screen(clean_page, shown_page); });
}

// --- placing and scaling -----------------------------------------------------------------------

void sprite_move(float slot, float dx, float dy) {
  if (error_pending()) return;
  lib_step(50, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->x1 = s->x1 + dx;
  });
  lib_step(51, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->y1 = s->y1 + dy;
  });
  corner_steps(52, slot);
}

void sprite_place(float slot, float x, float y) {
  if (error_pending()) return;
  lib_step(56, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->x1 = x;
  });
  lib_step(57, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->y1 = y;
  });
  corner_steps(58, slot);
}

void sprite_set_scale(float slot, float sx, float sy) {
  if (error_pending()) return;
  lib_step(62, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_x = sx;
  });
  lib_step(63, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_y = sy;
  });
  // A scale is never left at 0.
  lib_step(64, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_x == 0.0f) s->scale_x = -1.0f;
  });
  lib_step(65, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_y == 0.0f) s->scale_y = -1.0f;
  });
  corner_steps(66, slot);
}

void sprite_change_scale(float slot, float dsx, float dsy) {
  if (error_pending()) return;
  lib_step(70, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_x = s->scale_x + dsx;
  });
  lib_step(71, [&] {
    if (SpriteSlot* s = store_slot(slot)) s->scale_y = s->scale_y + dsy;
  });
  // A scale that lands on 0 steps past it in the direction of its change.
  lib_step(72, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_x == 0.0f && dsx < 0.0f) s->scale_x = -1.0f;
  });
  lib_step(73, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_y == 0.0f && dsy < 0.0f) s->scale_y = -1.0f;
  });
  lib_step(74, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_x == 0.0f && dsx > 0.0f) s->scale_x = 1.0f;
  });
  lib_step(75, [&] {
    if (SpriteSlot* s = store_slot(slot); s && s->scale_y == 0.0f && dsy > 0.0f) s->scale_y = 1.0f;
  });
  corner_steps(76, slot);
}

// --- getters -----------------------------------------------------------------------------------

namespace {

float get_field(unsigned line, float slot, float SpriteSlot::*field) {
  if (error_pending()) return 0.0f;
  float v = 0.0f;
  lib_step(line, [&] { v = read_slot(slot).*field; });
  return v;
}

}  // namespace

float sprite_x(float slot) { return get_field(80, slot, &SpriteSlot::x1); }
float sprite_y(float slot) { return get_field(83, slot, &SpriteSlot::y1); }
float sprite_x_alt(float slot) { return get_field(86, slot, &SpriteSlot::x1); }
float sprite_y_alt(float slot) { return get_field(89, slot, &SpriteSlot::y1); }
float sprite_get_scale_x(float slot) { return get_field(92, slot, &SpriteSlot::scale_x); }
float sprite_get_scale_y(float slot) { return get_field(95, slot, &SpriteSlot::scale_y); }

}  // namespace kx
