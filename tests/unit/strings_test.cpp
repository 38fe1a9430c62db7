// Number text, string helpers and the rounding rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/strings.h"

namespace kx {
namespace {

// Each test installs its own headless backend here; the tests expect `pending_error()` to read 0
// at their start, and that rests on this install.
class Strings : public ::testing::Test {
 protected:
  void SetUp() override { install_backend(backend_); }
  HeadlessBackend backend_;
};

// The expected text follows a few rules. Non-negative values get a leading blank, and there is no
// zero before the point. Seven significant digits are kept. 1E+07 and above switch to exponent
// form with at least two exponent digits. Small values stay fixed only while their digits fit in
// seven places after the point: .0012345 fits, while .00012345 would need eight and becomes
// 1.2345E-04.
TEST_F(Strings, NumberTextOfEveryExampleValue) {
  struct Case {
    float value;
    const char* text;
  };
  const std::vector<Case> table = {
      {0.0f, " 0"},
      {100.0f, " 100"},
      {-5.0f, "-5"},
      {0.5f, " .5"},
      {0.25f, " .25"},
      {-0.5f, "-.5"},
      {3.14159265f, " 3.141593"},
      {1234.5678f, " 1234.568"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777216.0f, " 1.677722E+07"},
      {0.00001f, " .00001"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {10000000000.0f, " 1E+10"},
      // More of the same rule: negative exponent forms, the 2-digit minimum, denormals.
      {-0.0f, " 0"},
      {-12345678.0f, "-1.234568E+07"},
      {0.000000015f, " 1.5E-08"},
      {0.0012345f, " .0012345"},
      {0.00012345f, " 1.2345E-04"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {0.1f, " .1"},
      {3.4028235e38f, " 3.402823E+38"},
      {1e-45f, " 1.401298E-45"},
      {1000000.5f, " 1000000"},  // seven digits: ties to even
      {1000001.5f, " 1000002"},
  };
  // Streaming the value names the failing row in the message.
  for (const auto& c : table) EXPECT_EQ(single_to_string(c.value), c.text) << c.value;
}

TEST_F(Strings, NumberTextOfNonFiniteValuesDoesNotBreak) {
  // Infinities keep the same sign column as finite numbers: a blank for positive, a minus for
  // negative.
  EXPECT_EQ(single_to_string(std::numeric_limits<float>::infinity()), " INF");
  EXPECT_EQ(single_to_string(-std::numeric_limits<float>::infinity()), "-INF");
}

TEST_F(Strings, SixteenBitIntegerText) {
  EXPECT_EQ(int16_to_string(0), " 0");
  // `string_ltrim` removes the sign blank, leaving the bare digits.
  EXPECT_EQ(string_ltrim(int16_to_string(0)), "0");
  EXPECT_EQ(int16_to_string(32767), " 32767");
  EXPECT_EQ(int16_to_string(-32768), "-32768");
  EXPECT_EQ(int16_to_string(-7), "-7");
}

TEST_F(Strings, TrimCaseLeftConcatAndCompare) {
  EXPECT_EQ(string_ltrim("   a b "), "a b ");
  // Only spaces are trimmed, so a leading tab stops the trim.
  EXPECT_EQ(string_ltrim("\t a"), "\t a");  // blanks only
  EXPECT_EQ(string_ltrim("    "), "");
  // Case changes touch only ASCII letters; the punctuation beside the letter ranges and bytes
  // above 127 pass through unchanged.
  EXPECT_EQ(string_upper("abz AZ {}`\xe4"), "ABZ AZ {}`\xe4");
  EXPECT_EQ(string_lower("ABZ az @[\xc4"), "abz az @[\xc4");
  EXPECT_EQ(string_left("hello", 2), "he");
  EXPECT_EQ(string_left("hello", 0), "");
  EXPECT_EQ(string_left("hello", -3), "");
  EXPECT_EQ(string_left("hello", 99), "hello");
  // The concatenation counts by length, so an embedded NUL byte survives into the result.
  EXPECT_EQ(string_concat("ab", std::string("\0c", 2)), std::string("ab\0c", 4));
  // Comparisons return -1 for true and 0 for false. They are case sensitive, and a prefix does not
  // count as equal.
  EXPECT_EQ(string_equal("abc", "abc"), -1);
  EXPECT_EQ(string_equal("abc", "abd"), 0);
  EXPECT_EQ(string_equal("abc", "ab"), 0);
  EXPECT_EQ(string_equal("Y", "y"), 0);
  EXPECT_EQ(string_not_equal("abc", "ab"), -1);
  EXPECT_EQ(string_not_equal("", ""), 0);
}

// Codes 0 to 255 give one byte; any other code returns an empty string and raises error 5.
TEST_F(Strings, CharToStringGivesOneByteOrError5) {
  EXPECT_EQ(char_to_string(0), std::string(1, '\0'));
  EXPECT_EQ(char_to_string(255), "\xff");
  EXPECT_EQ(pending_error(), 0);
  EXPECT_EQ(char_to_string(256), "");
  EXPECT_EQ(pending_error(), 5);
  // The first pending error stands, so without this clear the next check would pass even if -1
  // raised nothing.
  clear_pending_error();
  EXPECT_EQ(char_to_string(-1), "");
  EXPECT_EQ(pending_error(), 5);
}

TEST_F(Strings, RoundingTiesToEven) {
  struct Case {
    double x;
    int32_t r;
  };
  const std::vector<Case> table = {{0.5, 0},   {1.5, 2},   {2.5, 2},   {-0.5, 0}, {-1.5, -2},
                                   {-2.5, -2}, {2.49, 2},  {2.51, 3},  {63.5, 64}, {-0.49, 0}};
  for (const auto& c : table) {
    EXPECT_EQ(round_to_integer(c.x), c.r) << c.x;
    // The float overload must give the same results; every table value is exact in float.
    EXPECT_EQ(round_to_integer(static_cast<float>(c.x)), c.r) << c.x;
  }
  // Out of range saturates instead of wrapping, so an index made from it stays bad.
  EXPECT_EQ(round_to_integer(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(round_to_integer(-1e20f), std::numeric_limits<int32_t>::min());
  // NaN gives the lowest value, the same as a negative overflow.
  EXPECT_EQ(round_to_integer(std::nan("")), std::numeric_limits<int32_t>::min());
}

TEST_F(Strings, RoundToInt16RangeAndOverflow) {
  struct Case {
    double x;
    int16_t r;
    int error;
  };
  // -32768.5 ties to the even -32768 and stays in range, while -32768.6 rounds to -32769 and
  // overflows. Likewise 32767.5 ties up to 32768, which overflows. Overflow returns 0 with error
  // 6.
  const std::vector<Case> table = {
      {-32768.5, -32768, 0}, {-32768.6, 0, 6}, {32767.4999, 32767, 0}, {32767.5, 0, 6},
      {32766.5, 32766, 0},   {-3.5, -4, 0},    {1e300, 0, 6},          {std::nan(""), 0, 6},
  };
  for (const auto& c : table) {
    // The error is cleared each round, since a pending error would hide a missing one.
    clear_pending_error();
    EXPECT_EQ(round_to_int16(c.x), c.r) << c.x;
    EXPECT_EQ(pending_error(), c.error) << c.x;
  }
}

TEST_F(Strings, ArrayIndexOutsideTheTableIsError9AndZero) {
  // Valid indexes run from 0 to size minus 1; anything else returns 0 and raises error 9.
  EXPECT_EQ(check_array_index(0, 64), 0);
  EXPECT_EQ(check_array_index(63, 64), 63);
  EXPECT_EQ(pending_error(), 0);
  EXPECT_EQ(check_array_index(64, 64), 0);
  EXPECT_EQ(pending_error(), 9);
  clear_pending_error();
  EXPECT_EQ(check_array_index(-1, 100), 0);
  EXPECT_EQ(pending_error(), 9);
}

// With an error pending, these operations still produce results, and later failures (index 5 of 3,
// rounding 1e6) return 0 without replacing error 53.
TEST_F(Strings, WorkWhileAnErrorIsPendingAndTheFirstErrorStands) {
  raise_runtime_error(53);
  EXPECT_EQ(single_to_string(2.5f), " 2.5");
  EXPECT_EQ(string_upper("a"), "A");
  EXPECT_EQ(check_array_index(5, 3), 0);
  EXPECT_EQ(round_to_int16(1e6), 0);
  EXPECT_EQ(char_to_string(65), "A");
  EXPECT_EQ(pending_error(), 53);
}

// A pending stop request makes even a string operation throw `ProgramEnd`.
TEST_F(Strings, StopRequestEndsTheProgramInAStringOperation) {
  request_stop();
  EXPECT_THROW(string_concat("a", "b"), ProgramEnd);
}

}  // namespace
}  // namespace kx
