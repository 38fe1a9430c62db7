// The steps of a play iteration that the boss fight runs too, each as play runs it.
#pragma once
#include <cstdint>

#include "platform/strings.h"

namespace kx {

// The ring slot a float slot counter names; outside 0..99 it is error 9 and slot 0.
inline int ring_index(float slot) { return check_array_index(round_to_integer(slot), 100); }

// background_x - 0.5, back to 0 below -319, then the two stamps.
void scroll_background();
// move_y and move_x from the arrow keys: Down over Up, Left over Right.
void read_arrow_keys();
// The ship one pixel per axis within x 12..right_limit and y 0..190 (300 in play, 276 in
// the boss fight).
void move_ship(float right_limit);
// powerup_roll and, when it names a kind whose slot lies left of the screen, its new place.
void spawn_powerup();

// Firing, in this order in every iteration: fire_delay from the score; laser firing, the
// Space release, rocket firing, the R release (four reads of the scan-code queue); the
// cooldown count.
void fire_delay_rule();
void fire_shots();
void cooldown_count();

// The ship against power-up slots 7 to 12, in order; "KXPS" and the effect on a pickup.
void powerup_pickup();
// Slots 7 to 12 move 0.25 pixel left.
void powerup_drift();

// The span test of every hit: a point p with extent w meets a target q of width W when
// q < p < q + W or q < p + w < q + W, strictly, with the sums in 32-bit float.
inline bool span_meets(float p, float w, float q, float W) {
  return (q < p && p < q + W) || (q < p + w && p + w < q + W);
}

// Shot i after the hit tests: unless spent or never fired, a laser moves 2 and a rocket 0.5
// pixel right and is stamped on the shown page. Shared by play's hit loop and the boss
// fight's.
void advance_shot(int i);

// Play's hit loop: for each shot slot in order, the shot and then the ship against every
// asteroid slot in order, then advance_shot. Allocates nothing.
void hit_loop();

// One whole iteration of the play loop (play() repeats it); it does not return once health
// has run out.
void play_iteration();

}  // namespace kx
