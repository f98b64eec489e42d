#include "text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace respdb {
namespace {

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// Fixed notation with `precision` decimals (at most 9), as printf writes it,
// for the numbers an echo line mostly holds: the value scaled by
// 10^precision, below 2^32, is rounded to a whole number here. The product
// is off the exact one by less than 2^-21, so wherever it lies further than
// 2^-16 from a half, it rounds to the side the exact value does. Elsewhere
// (nearer a half, larger, not finite) nullptr, and to_chars writes it.
char* fixed_digits(char* out, double value, int precision) {
  const double scaled = std::fabs(value) * static_cast<double>(powers_of_ten[precision]);
  if (!(scaled < 4294967296.0)) return nullptr;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < 1.0 / 65536) return nullptr;
  const std::uint64_t rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  // printf writes the sign of a negative value that rounds to zero.
  if (std::signbit(value)) *out++ = '-';
  const std::uint64_t unit = powers_of_ten[precision];
  out = std::to_chars(out, out + 20, rounded / unit).ptr;
  if (precision == 0) return out;
  *out++ = '.';
  std::uint64_t decimals = rounded % unit;
  for (int i = precision - 1; i >= 0; --i, decimals /= 10) out[i] = static_cast<char>('0' + decimals % 10);
  return out + precision;
}

// The conversions of nearly every echo line (%s, %c, %d, %f, %.Nf, a field
// width before any of %s, %d, %f, %.Nf, and %%) are written here directly,
// into a buffer on the stack: a loader echoes a line for every row it stores,
// and the C library's float conversion, run twice to size the text first,
// would cost more than storing the row. std::to_chars writes exactly what
// printf writes in the C locale, and a width pads on the left with blanks as
// printf does. Any other conversion (a flag, a precision elsewhere), or a
// text longer than the buffer, leaves the whole text to vsnprintf: the
// length written, or 0 then.
class CommonConversions {
 public:
  std::size_t write(const char* format, std::va_list* args) {
    for (const char* p = format; *p;) {
      const char* percent = p;
      while (*percent && *percent != '%') ++percent;
      if (!append(p, static_cast<std::size_t>(percent - p))) return 0;
      if (!*percent) return size_;
      p = percent + 1;
      std::size_t width = 0;
      if (*p >= '1' && *p <= '9') {
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<std::size_t>(*p - '0');
        if (width > 100) return 0;
      }
      int precision = 6;
      if (*p == '.' && p[1] >= '0' && p[1] <= '9' && p[2] == 'f') {
        precision = p[1] - '0';
        p += 2;
      }
      const std::size_t start = size_;
      if (!convert(*p++, width != 0, precision, args)) return 0;
      if (!pad(start, width)) return 0;
    }
    return size_;
  }

  const char* data() const { return text_; }

 private:
  // The longest double in fixed notation with 9 decimals is 320 bytes.
  static constexpr std::size_t capacity = 512;

  bool convert(char conversion, bool width, int precision, std::va_list* args) {
    switch (conversion) {
      case '%':
        return !width && append("%", 1);
      case 'c': {
        if (width) return false;
        const char c = static_cast<char>(va_arg(*args, int));
        return append(&c, 1);
      }
      case 's': {
        const char* s = va_arg(*args, const char*);
        return s && append(s, std::strlen(s));
      }
      case 'd':
        return room(12) && advance(std::to_chars(end(), end() + 12, va_arg(*args, int)).ptr);
      case 'f': {
        if (!room(330)) return false;
        const double value = va_arg(*args, double);
        if (char* written = fixed_digits(end(), value, precision)) return advance(written);
        const auto result = std::to_chars(end(), text_ + capacity, value, std::chars_format::fixed, precision);
        return result.ec == std::errc() && advance(result.ptr);
      }
      default:
        return false;
    }
  }

  // A field narrower than its width moves right behind blanks.
  bool pad(std::size_t start, std::size_t width) {
    const std::size_t written = size_ - start;
    if (written >= width) return true;
    const std::size_t blanks = width - written;
    if (!room(blanks)) return false;
    std::memmove(text_ + start + blanks, text_ + start, written);
    std::memset(text_ + start, ' ', blanks);
    size_ += blanks;
    return true;
  }

  bool room(std::size_t bytes) const { return capacity - size_ >= bytes; }
  char* end() { return text_ + size_; }
  bool advance(char* written) {
    size_ = static_cast<std::size_t>(written - text_);
    return true;
  }
  bool append(const char* s, std::size_t length) {
    if (!room(length)) return false;
    std::memcpy(text_ + size_, s, length);
    size_ += length;
    return true;
  }

  char text_[capacity];
  std::size_t size_ = 0;
};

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

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string text_of(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  CommonConversions common;
  const std::size_t size = common.write(format, &args);
  std::string text = size != 0 ? std::string(common.data(), size) : printf_text(format, again);
  va_end(again);
  va_end(args);
  return text;
}

}  // namespace respdb
