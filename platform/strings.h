// Strings and numbers. These work as usual while an error is pending.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace kx {

Text single_to_string(float x);
Text int16_to_string(int16_t n);
Text string_ltrim(const Text& s);
Text string_upper(const Text& s);
Text string_lower(const Text& s);
Text string_left(const Text& s, int32_t n);
Text char_to_string(int32_t code);  // error 5 and "" outside 0..255
Text string_concat(const Text& a, const Text& b);
TruthValue string_equal(const Text& a, const Text& b);
TruthValue string_not_equal(const Text& a, const Text& b);

// Nearest integer, ties to even.
int32_t round_to_integer(float x);
int32_t round_to_integer(double x);
// Nearest, ties to even, for -32768.5 <= x < 32767.5; error 6 and 0 outside.
int16_t round_to_int16(double x);
// index outside 0..count-1: error 9 and 0.
int32_t check_array_index(int32_t index, int32_t count);

}  // namespace kx
