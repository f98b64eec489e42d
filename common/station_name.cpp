#include "station_name.h"

namespace respdb {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "text", built without the literal-plus-string form that GCC 12 warns about
// at -O3.
std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q.append(text).push_back('"');
  return q;
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

}  // namespace

std::string_view after_words(std::string_view line, std::size_t words) {
  std::size_t i = 0;
  for (std::size_t w = 0; w < words; ++w) {
    i = skip_blanks(line, i);
    if (i == line.size()) return {};
    while (i < line.size() && !is_blank(line[i])) ++i;
  }
  return line.substr(i);
}

StationName read_station_name(std::string_view rest) {
  const std::size_t open = skip_blanks(rest, 0);
  if (open == rest.size()) return {{}, "missing"};
  if (rest[open] != '"')
    return {{}, "no opening double quote before " + quoted(rest.substr(open))};
  const std::size_t close = rest.rfind('"');
  if (close == open) return {{}, "no closing double quote after " + quoted(rest.substr(open))};
  if (skip_blanks(rest, close + 1) != rest.size())
    return {{}, quoted(rest.substr(close + 1)) + " after the closing double quote"};
  const std::size_t first = skip_blanks(rest, open + 1);
  std::string name(first < close ? rest.substr(first, close - first) : std::string_view());
  if (name.size() > station_name_width)
    return {{}, quoted(name) + " is longer than " + std::to_string(station_name_width) + " characters"};
  return {std::move(name), {}};
}

}  // namespace respdb
