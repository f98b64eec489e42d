// text_of writes the common conversions itself: each must come out exactly as
// the C library's printf writes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text.h"

namespace {

template <typename Value>
std::string printf_of(const char* format, Value value) {
  char buffer[256];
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

}  // namespace
