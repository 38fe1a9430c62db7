#include "platform/timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"
#include "platform/screen_internal.h"

namespace kx {
namespace {

constexpr uint32_t kRandomStart = 327680;
uint32_t g_random_state = kRandomStart;

bool g_have_deadline = false;
double g_deadline_ms = 0;
double g_period_ms = 0;  // of the latest limiter call
bool g_paced = false;    // the limiter ran since the last idle wait was asked for

}  // namespace

void detail::reset_timing() {
  g_random_state = kRandomStart;
  g_have_deadline = false;
  g_deadline_ms = 0;
  g_period_ms = 0;
  g_paced = false;
}

double detail::idle_wait_ms(double longest) {
  const bool paced = g_paced;
  g_paced = false;
  if (!g_have_deadline) return longest;
  const double to_next = g_deadline_ms + g_period_ms - backend().monotonic_ms();
  // Sleeping past the next deadline would make the limiter's loop late.
  if (to_next > 0) return std::min(longest, to_next);
  // A loop that is behind its cadence only gives up the slice. A deadline that no
  // limiter call has followed belongs to a loop that has ended: a loop without a
  // limiter (a menu) must sleep, or it would spin.
  return paced ? 0 : longest;
}

float timer_seconds() {
  if (detail::inert()) return 0;
  const double steps = std::nearbyint(backend().seconds_since_midnight() * 18.2);
  return static_cast<float>(steps / 18.2);
}

void delay_seconds(double seconds) {
  if (detail::inert()) return;
  if (!(seconds >= 0 && seconds <= 2147483.647)) {
    raise_runtime_error(5);
    return;
  }
  Backend& b = backend();
  const double until = b.monotonic_ms() + seconds * 1000.0;
  for (;;) {
    detail::enter();  // a closed window ends the program during the wait
    const double now = b.monotonic_ms();
    const double left = until - now;
    if (left <= 0) break;
    // Wake for the next automatic frame too, so that it is presented when it is due.
    double slice = std::min(left, 9.0);
    const double to_frame = detail::next_auto_present_ms() - now;
    if (to_frame > 0) slice = std::min(slice, to_frame);
    b.sleep_ms(slice);
  }
}

void limit_frame_rate(double rate) {
  if (detail::inert()) return;
  if (!(rate > 0)) {
    raise_runtime_error(5);
    return;
  }
  const double period = 1000.0 / rate;
  if (!(period <= 60000.0)) {
    raise_runtime_error(5);
    return;
  }
  g_period_ms = period;
  g_paced = true;
  Backend& b = backend();
  double now = b.monotonic_ms();
  if (!g_have_deadline || g_deadline_ms > now) {  // first call, or the clock went back
    g_have_deadline = true;
    g_deadline_ms = now;
    return;
  }
  // Measured against the due time itself, so that sleeping the exact rest lands on it.
  const double due = g_deadline_ms + period;
  for (;;) {
    detail::enter();
    now = b.monotonic_ms();
    const double left = due - now;
    if (left <= 0) break;
    // Short rests are slept exactly; longer ones in slices that keep the window served.
    b.sleep_ms(left < 10.0 ? left : 9.0);
  }
  now = b.monotonic_ms();
  if (now - g_deadline_ms <= period + 32.0)
    g_deadline_ms += period;  // a little late: keep the cadence
  else
    g_deadline_ms = now;  // far behind: start again from now
}

float random_number() {
  if (detail::inert()) return 0;
  g_random_state = (g_random_state * 16598013u + 12820163u) & 0xFFFFFFu;
  return static_cast<float>(g_random_state) / 16777216.0f;
}

void seed_random(double seed) {
  if (detail::inert()) return;
  uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  const uint32_t t = static_cast<uint32_t>(bits >> 32);
  const uint32_t u = (t ^ (t >> 16)) & 0xFFFFu;
  g_random_state = u * 256u + (kRandomStart & 255u);
}

}  // namespace kx
