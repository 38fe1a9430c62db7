#include "platform/strings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/core.h"

namespace kx {

// Seven significant digits, shortest form: plain decimal while it stays short,
// exponent form otherwise.
Text single_to_string(float x) {
  detail::enter();
  char buf[64];
  std::snprintf(buf, sizeof buf, "% .6E", static_cast<double>(x));
  // Inf and NaN have no digits to shape; show them as the C library writes them.
  if (!std::isfinite(x)) return buf;

  // buf: sign place, digit, '.', six digits, 'E', sign, exponent digits.
  const char sign = buf[0];
  char digits[7];
  digits[0] = buf[1];
  std::memcpy(digits + 1, buf + 3, 6);
  const int e = std::atoi(buf + 10);  // the exponent with its sign

  int d = 7;
  while (d > 0 && digits[d - 1] == '0') --d;
  if (d == 0) return " 0";

  Text out(1, sign);
  if (e <= 6 && e - d >= -8) {
    if (e >= 0) {
      out.append(digits, static_cast<size_t>(e) + 1);  // e <= 6: all seven digits are there
      if (d - e - 1 > 0) {
        out += '.';
        out.append(digits + e + 1, static_cast<size_t>(d - e - 1));
      }
    } else {
      out += '.';
      out.append(static_cast<size_t>(-e - 1), '0');
      out.append(digits, static_cast<size_t>(d));
    }
    return out;
  }
  out += digits[0];
  if (d > 1) {
    out += '.';
    out.append(digits + 1, static_cast<size_t>(d - 1));
  }
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  out += exp;
  return out;
}

Text int16_to_string(int16_t n) {
  detail::enter();
  const int v = n;
  // Appended, not prepended: GCC 12 takes an insert at the front for an overlapping copy.
  Text text(1, v >= 0 ? ' ' : '-');
  text += std::to_string(v < 0 ? -v : v);
  return text;
}

Text string_ltrim(const Text& s) {
  detail::enter();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

Text string_upper(const Text& s) {
  detail::enter();
  Text r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

Text string_lower(const Text& s) {
  detail::enter();
  Text r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

Text string_left(const Text& s, int32_t n) {
  detail::enter();
  if (n <= 0) return {};
  return s.substr(0, static_cast<size_t>(n));
}

Text char_to_string(int32_t code) {
  detail::enter();
  if (code < 0 || code > 255) {
    raise_runtime_error(5);
    return {};
  }
  return Text(1, static_cast<char>(static_cast<unsigned char>(code)));
}

Text string_concat(const Text& a, const Text& b) {
  detail::enter();
  return a + b;
}

TruthValue string_equal(const Text& a, const Text& b) {
  detail::enter();
  return truth(a == b);
}

TruthValue string_not_equal(const Text& a, const Text& b) {
  detail::enter();
  return truth(a != b);
}

namespace {
// Ties to even in the default rounding mode. Values beyond the 32-bit range would be
// undefined to convert: they saturate, and NaN gives the lowest value, so a table index
// made from them is always out of range.
int32_t round_saturating(double x) {
  if (std::isnan(x)) return std::numeric_limits<int32_t>::min();
  const double r = std::nearbyint(x);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}
}  // namespace

int32_t round_to_integer(float x) {
  detail::enter();
  return round_saturating(static_cast<double>(x));
}

int32_t round_to_integer(double x) {
  detail::enter();
  return round_saturating(x);
}

int16_t round_to_int16(double x) {
  detail::enter();
  if (!(x >= -32768.5 && x < 32767.5)) {
    raise_runtime_error(6);
    return 0;
  }
  return static_cast<int16_t>(std::nearbyint(x));
}

int32_t check_array_index(int32_t index, int32_t count) {
  detail::enter();
  if (index < 0 || index >= count) {
    raise_runtime_error(9);
    return 0;
  }
  return index;
}

}  // namespace kx
