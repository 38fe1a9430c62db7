// Keyboard: the typed-key queue, held keys, the scan-code queue.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace kx {

Text read_key();
TruthValue key_down(int32_t code);
int32_t read_port(int32_t port);
void clear_key_buffers();
void wait_for_key();

// Key-down codes of keys without a character: scan code * 256.
inline constexpr int32_t kKeyUp = 18432;
inline constexpr int32_t kKeyDown = 20480;
inline constexpr int32_t kKeyLeft = 19200;
inline constexpr int32_t kKeyRight = 19712;

namespace detail {
// Shared with the line input and the program's stop; not for programs.

// Takes the next typed key ("" when none) and the number of presses so far, together.
Text take_typed_key(uint64_t& presses);
// Waits until a press beyond `presses_seen`, a stop request, or the next automatic
// presentation when it is on; never spins.
void wait_for_key_press(uint64_t presses_seen);
// Wakes every wait for a key press (a stop was requested).
void wake_key_waiters();
}  // namespace detail

// The scan-code queue behind read_port(0x60): up to 256 bytes, 129 at start.
class ScanCodeQueue {
 public:
  ScanCodeQueue();
  void push(uint8_t code);  // skipped when it repeats the last queued byte
  uint8_t pop();            // empty: the byte at the head again
  void clear();             // count only
  int count() const { return count_; }

 private:
  std::array<uint8_t, 256> bytes_{};
  int head_ = 0;   // the oldest queued byte; when empty, the byte an empty read answers
  int count_ = 0;
  uint8_t last_ = 0;  // the byte appended last, read or not
};

// The queue of typed keys behind read_key: 16 entries, each one or two bytes.
class TypedKeyQueue {
 public:
  void push(const Text& key);  // dropped when full
  Text pop();                  // "" when empty
  void clear() { count_ = 0; head_ = 0; }
  int count() const { return count_; }

 private:
  std::array<Text, 16> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace kx
