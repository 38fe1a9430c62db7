// The boss fight's two halves: the set-up and loop (boss_fight.cpp) call these, the hits,
// the Esc path, the result screens and the end (boss_end.cpp) define them.
#pragma once

namespace kx {

// The player's shots against the boss, the boss shots against the ship, then every shot's
// move and stamp, in the order of the 100 by 100 pair loop.
void boss_fight_hits();

// Esc: the quit prompt with the boss track paused; the track starts again when it returns.
void boss_fight_esc();

enum class BossOutcome { none, win, lose };

// One iteration of the fight's loop, up to its win and lose tests; the outcome of those.
BossOutcome boss_fight_iteration();

// The win test, then the lose test.
BossOutcome boss_fight_outcome();

// The result screen of a win or a loss, then the end of the fight.
void end_boss_fight(BossOutcome outcome);

}  // namespace kx
