// Small helpers shared by the picture and sound halves of the generator.
#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxgen {

using Bytes = std::vector<uint8_t>;

// A problem in a source file: reported with its file and line, and the build stops.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One meaningful line of a source file: comments ('#' to the end) and blank lines removed.
struct SourceLine {
  int number = 0;
  std::string text;
  std::vector<std::string> words;
};

std::vector<SourceLine> read_source(const std::filesystem::path& path);
std::vector<std::string> split_words(const std::string& text);
[[noreturn]] void fail(const std::filesystem::path& path, int line, const std::string& what);

double parse_number(const std::string& word, const std::filesystem::path& path, int line);

void write_file(const std::filesystem::path& path, const Bytes& bytes);

// Little-endian appends for the hand-written formats.
inline void put_u16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put_u32(Bytes& b, uint32_t v) {
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}
inline void put_tag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

// Stable seed from a name, so each asset's randomness is its own and never shifts
// when another asset changes.
uint32_t name_seed(const std::string& name);

// Deterministic generator (xorshift), identical on every host.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [0, 1).
  double unit() { return (next() >> 8) * (1.0 / 16777216.0); }

 private:
  uint32_t state_;
};

}  // namespace kxgen
