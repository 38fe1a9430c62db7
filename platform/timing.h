// Timing and random numbers.
#pragma once
#include <cstdint>

namespace kx {

// Seconds since midnight in steps of 1/18.2 s.
float timer_seconds();
// Waits, serving window events at least every 9 ms; error 5 outside 0..2147483.647.
void delay_seconds(double seconds);
// Paces a loop at `rate` iterations per second.
void limit_frame_rate(double rate);

// Next value of the 24-bit generator, in [0, 1).
float random_number();
// Restarts the sequence from the seed.
void seed_random(double seed);

}  // namespace kx
