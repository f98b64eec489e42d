// text_of writes the common conversions itself: each must come out exactly as
// the C library's printf writes it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text.h"

namespace {

template <typename Value>
std::string printf_of(const char* format, Value value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

TEST(TextOf, WritesWhatPrintfWrites) {
  for (const char* format : {"%f", "%6.2f", "%5.2f", "[%12.4f]", "%.0f"})
    for (double value : {0.0, 40.0, -1.5, 0.004999, 100.0, 123456.789, -0.0001})
      EXPECT_EQ(respdb::text_of(format, value), printf_of(format, value)) << format << " " << value;
  for (const char* format : {"%d", "%3d", "%12d", "%05d", "%-4d|"})
    for (int value : {0, 7, -12345, 2147483647})
      EXPECT_EQ(respdb::text_of(format, value), printf_of(format, value)) << format << " " << value;
  for (const char* format : {"%s", "%10s", "%2s|", "%.2s"})
    for (const char* value : {"", "abc", "a longer text"})
      EXPECT_EQ(respdb::text_of(format, value), printf_of(format, value)) << format << " " << value;
  for (char value : {'D', 'F', ' '}) EXPECT_EQ(respdb::text_of("%c", value), printf_of("%c", value));
}

// Fixed notation rounds most numbers by scaling them to a whole number: the
// numbers where that could go wrong are those at or next to a half of the
// last decimal, those near the limits of the scaled range, and the negative
// ones that round to zero.
TEST(TextOf, RoundsFixedNotationAsPrintfDoes) {
  std::vector<double> values = {0.0,       -0.0,         0.5,          1.5,        2.5,         -2.5,
                                0.125,     0.375,        1e-9,         -1e-9,      -4e-7,       5e-7,
                                0.0000005, 0.00000049,   4294.967295,  4294.9673,  4294967295.5, 4294967296.5,
                                1e300,     -1.23456789e10, 0.30000001192092896};
  // Halves of the last decimal, and the floats next to them: the floats a
  // table file's numbers become.
  for (int k = 0; k < 2000; ++k) {
    const double half = (k + 0.5) / 1e6;
    values.push_back(half);
    values.push_back(std::nextafter(static_cast<float>(half), 0.0f));
    values.push_back(std::nextafter(static_cast<float>(half), 1.0f));
  }
  std::mt19937_64 draw(7);
  std::uniform_real_distribution<double> exponent(-12, 10);
  for (int k = 0; k < 20000; ++k) {
    const double value = std::pow(10.0, exponent(draw)) * (draw() % 2 ? 1 : -1);
    values.push_back(value);
    values.push_back(static_cast<float>(value));
  }
  for (const char* format : {"%f", "%.0f", "%.1f", "%.2f", "%.4f", "%.9f", "%12.3f"})
    for (double value : values)
      ASSERT_EQ(respdb::text_of(format, value), printf_of(format, value)) << format << " " << value;
}

}  // namespace
