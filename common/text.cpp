#include "text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace respdb {
namespace {

// The conversions of nearly every echo line (%s, %d, %f, %.Nf, %%) are written
// here directly: a loader echoes a line for every row it stores, and the C
// library's float conversion, run twice to size the text first, would cost
// more than storing the row. std::to_chars writes exactly what printf writes in
// the C locale. Any other conversion leaves the whole text to vsnprintf.
bool append_common(std::string& text, const char* format, std::va_list args) {
  for (const char* p = format; *p;) {
    const char* percent = p;
    while (*percent && *percent != '%') ++percent;
    text.append(p, percent);
    if (!*percent) return true;
    p = percent + 1;
    int precision = 6;
    if (*p == '.' && p[1] >= '0' && p[1] <= '9' && p[2] == 'f') {
      precision = p[1] - '0';
      p += 2;
    }
    char digits[400];  // the longest double in fixed notation with 9 decimals is 320 bytes
    switch (*p++) {
      case '%':
        text.push_back('%');
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) return false;
        text.append(s);
        break;
      }
      case 'd': {
        const auto end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
        text.append(digits, end);
        break;
      }
      case 'f': {
        const auto result =
            std::to_chars(digits, digits + sizeof digits, va_arg(args, double), std::chars_format::fixed, precision);
        if (result.ec != std::errc()) return false;
        text.append(digits, result.ptr);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string printf_text(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  char buffer[512];
  const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
  std::string text;
  if (size > 0 && static_cast<std::size_t>(size) < sizeof buffer) {
    text.assign(buffer, static_cast<std::size_t>(size));
  } else if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace

std::string text_of(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  std::string text;
  if (!append_common(text, format, args)) text = printf_text(format, again);
  va_end(again);
  va_end(args);
  return text;
}

}  // namespace respdb
