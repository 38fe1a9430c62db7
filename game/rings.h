// The asteroid and shot ring resets, shared by loading and the boss fight.
#pragma once

namespace kx {

// Every asteroid slot free (x = -17, y = 92) with a freshly rolled picture, 4, 5 or 6:
// one random draw per slot, in index order.
void reset_asteroid_ring();
// Every shot slot unfired (x = 340, y = 0).
void reset_shot_ring();

}  // namespace kx
