#include "text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace respdb {
namespace {

// The conversions of nearly every echo line (%s, %c, %d, %f, %.Nf, a field
// width before any of %s, %d, %f, %.Nf, and %%) are written here directly: a
// loader echoes a line for every row it stores, and the C library's float
// conversion, run twice to size the text first, would cost more than storing
// the row. std::to_chars writes exactly what printf writes in the C locale,
// and a width pads on the left with blanks as printf does. Any other
// conversion (a flag, a precision elsewhere) leaves the whole text to vsnprintf.
bool append_common(std::string& text, const char* format, std::va_list args) {
  for (const char* p = format; *p;) {
    const char* percent = p;
    while (*percent && *percent != '%') ++percent;
    text.append(p, percent);
    if (!*percent) return true;
    p = percent + 1;
    std::size_t width = 0;
    if (*p >= '1' && *p <= '9') {
      for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<std::size_t>(*p - '0');
      if (width > 100) return false;
    }
    int precision = 6;
    if (*p == '.' && p[1] >= '0' && p[1] <= '9' && p[2] == 'f') {
      precision = p[1] - '0';
      p += 2;
    }
    const std::size_t start = text.size();
    char digits[400];  // the longest double in fixed notation with 9 decimals is 320 bytes
    switch (*p++) {
      case '%':
        if (width) return false;
        text.push_back('%');
        break;
      case 'c':
        if (width) return false;
        text.push_back(static_cast<char>(va_arg(args, int)));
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
    if (text.size() - start < width) text.insert(start, width - (text.size() - start), ' ');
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
