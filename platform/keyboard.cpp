#include "platform/keyboard.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"
#include "platform/screen_internal.h"

namespace kx {

// --- scan-code queue --------------------------------------------------------------------

ScanCodeQueue::ScanCodeQueue() {
  bytes_[0] = 129;
  head_ = 0;
  count_ = 1;
  last_ = 129;
}

void ScanCodeQueue::push(uint8_t code) {
  // Compared with the byte appended last even when it has been read already, so a held
  // key that keeps repeating is one press however often the queue is read meanwhile.
  if (code == last_) return;
  if (count_ == 256) {
    head_ = (head_ + 1) & 255;
    --count_;
  }
  bytes_[(head_ + count_) & 255] = code;
  ++count_;
  last_ = code;
}

uint8_t ScanCodeQueue::pop() {
  const uint8_t b = bytes_[head_];
  if (count_ == 0) return b;
  // The head stays on the last byte read, which an empty queue answers again.
  if (count_ > 1) head_ = (head_ + 1) & 255;
  --count_;
  return b;
}

void ScanCodeQueue::clear() { count_ = 0; }

// --- typed-key queue --------------------------------------------------------------------

void TypedKeyQueue::push(const Text& key) {
  if (count_ == static_cast<int>(keys_.size())) return;
  keys_[(head_ + count_) % keys_.size()] = key;
  ++count_;
}

Text TypedKeyQueue::pop() {
  if (count_ == 0) return {};
  Text k = std::move(keys_[head_]);
  head_ = (head_ + 1) % static_cast<int>(keys_.size());
  --count_;
  return k;
}

// --- keyboard state, shared with the window's thread ------------------------------------

namespace {

struct Keyboard {
  ScanCodeQueue scan;
  TypedKeyQueue typed;
  std::bitset<65536> held;            // key_down codes
  std::array<int32_t, 256> down_code{};  // per scan code: the key_down code its press set
};

// A read_key that finds nothing waits this long for a press: it gives up its time slice
// without spinning, and a press ends the wait at once. A menu polls read_key alone, so
// this sets what a menu costs: 4 ms keeps it well under 1 % of a core. In a loop paced by
// the frame limiter the wait ends at the limiter's next deadline at the latest, so the
// loop keeps its rate.
constexpr double kEmptyReadWaitMs = 4;

std::mutex g_mutex;
Keyboard g_keys;
std::atomic<uint64_t> g_presses{0};  // changed under g_mutex only
std::condition_variable g_pressed;   // every press, and a stop request

bool valid_scan(int scan) { return scan > 0 && scan < 256; }

}  // namespace

void detail::reset_keyboard() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys.scan = ScanCodeQueue();
  g_keys.typed.clear();
  g_keys.held.reset();
  g_keys.down_code.fill(0);
  g_presses.store(0);
}

void feed_key_event(const KeyEvent& e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Keyboard& k = g_keys;
  const bool has_char = e.ch > 0 && e.ch < 256;
  if (e.down) {
    int32_t code = 0;
    if (has_char) {
      k.typed.push(Text(1, static_cast<char>(e.ch)));
      code = e.ch;
    } else if (valid_scan(e.scan)) {
      Text key(1, '\0');
      key += static_cast<char>(e.scan);
      k.typed.push(key);
      code = e.scan * 256;
    }
    if (valid_scan(e.scan)) {
      // A repeat may carry another character (Shift went down meanwhile): the key
      // now holds only the new one.
      int32_t& before = k.down_code[static_cast<size_t>(e.scan)];
      if (before != 0 && before != code) k.held.reset(static_cast<size_t>(before));
      before = code;
    }
    if (code != 0) k.held.set(static_cast<size_t>(code));
    if (e.scan > 0 && e.scan < 128) k.scan.push(static_cast<uint8_t>(e.scan));
    g_presses.fetch_add(1);
    g_pressed.notify_all();
  } else {
    // The release clears what the press set, whatever character the release carries.
    if (valid_scan(e.scan) && k.down_code[static_cast<size_t>(e.scan)] != 0) {
      int32_t& before = k.down_code[static_cast<size_t>(e.scan)];
      k.held.reset(static_cast<size_t>(before));
      before = 0;
    } else if (has_char) {
      k.held.reset(static_cast<size_t>(e.ch));
    } else if (valid_scan(e.scan)) {
      k.held.reset(static_cast<size_t>(e.scan) * 256);
    }
    if (e.scan > 0 && e.scan < 128) k.scan.push(static_cast<uint8_t>(e.scan + 128));
  }
}

void block_for_key_press(uint64_t presses_seen, double ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  auto woken = [&] { return g_presses.load() != presses_seen || stop_requested(); };
  // Beyond a day counts as for ever (and stays clear of the clock's overflow).
  if (!(ms < 86400e3))
    g_pressed.wait(lock, woken);
  else
    g_pressed.wait_for(lock, std::chrono::duration<double, std::milli>(ms), woken);
}

namespace detail {

void wake_key_waiters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pressed.notify_all();
}

Text take_typed_key(uint64_t& presses) {
  std::lock_guard<std::mutex> lock(g_mutex);
  presses = g_presses.load();
  return g_keys.typed.pop();
}

void wait_for_key_press(uint64_t presses_seen) {
  Backend& b = backend();
  const double ms = next_auto_present_ms() - b.monotonic_ms();
  if (ms > 0) b.wait_for_key_press(presses_seen, ms);
}

}  // namespace detail

// --- operations -------------------------------------------------------------------------

Text read_key() {
  if (detail::inert()) return {};
  uint64_t presses = 0;
  const double wait_ms = detail::idle_wait_ms(kEmptyReadWaitMs);
  const Text key = detail::take_typed_key(presses);
  if (key.empty() && wait_ms > 0)
    backend().wait_for_key_press(presses, wait_ms);
  else
    backend().yield_slice();
  return key;
}

TruthValue key_down(int32_t code) {
  detail::enter();
  if (code <= 0) {
    raise_runtime_error(5);
    return kFalse;
  }
  if (code >= 65536) return kFalse;
  std::lock_guard<std::mutex> lock(g_mutex);
  return truth(g_keys.held.test(static_cast<size_t>(code)));
}

int32_t read_port(int32_t port) {
  detail::enter();
  if (port < -65536 || port > 65535) {
    raise_runtime_error(6);
    return 0;
  }
  // Port numbers are 16 bits; a negative number names the same port as its low 16 bits.
  if ((port & 0xFFFF) == 0x60) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_keys.scan.pop();
  }
  return 255;  // nothing else is wired: an open bus reads all ones
}

void clear_key_buffers() {
  detail::enter();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys.typed.clear();
  g_keys.scan.clear();
}

void wait_for_key() {
  detail::enter();
  const uint64_t start = g_presses.load();
  while (g_presses.load() == start) {
    detail::wait_for_key_press(start);
    detail::enter();  // a stop, and automatic presentation when it is due
  }
}

}  // namespace kx
