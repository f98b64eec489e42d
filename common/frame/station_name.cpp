/*
 * Cuts a quoted station name out of a table line: after_words drops the leading words,
 * read_station_name checks the rest, and both return views that the line's text must outlive.
 */
#include "station_name.h"

#include <algorithm>

#include "table_file.h"

namespace respdb {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// As the reader splits a line into words.
bool separates_words(char c) { return is_blank(c) || c == '\v' || c == '\f' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

}  // namespace

std::string_view after_words(std::string_view line, std::size_t words) {
  std::size_t i = 0;
  for (std::size_t w = 0; w < words; ++w) {
    while (i < line.size() && separates_words(line[i])) ++i;
    if (i == line.size()) return {};
    while (i < line.size() && !separates_words(line[i])) ++i;
  }
  // The separator behind the last word stays at the front of the result.
  return line.substr(i);
}

StationName read_station_name(std::string_view rest) {
  const std::size_t open = skip_blanks(rest, 0);
  if (open == rest.size()) return {{}, 0, "missing"};
  if (rest[open] != '"')
    return {{}, 0, "no opening double quote before " + quoted(rest.substr(open))};
  // Searching from the end lets the name hold quotes itself; a lone quote makes close equal open.
  const std::size_t close = rest.rfind('"');
  if (close == open) return {{}, 0, "no closing double quote after " + quoted(rest.substr(open))};
  if (skip_blanks(rest, close + 1) != rest.size())
    return {{}, 0, quoted(rest.substr(close + 1)) + " after the closing double quote"};
  // Blanks before the closing quote stay: `" AB "` has first 2 and close 5, giving "AB " at offset
  // 2. Blanks alone give an empty name without a problem.
  const std::size_t first = std::min(skip_blanks(rest, open + 1), close);
  return {rest.substr(first, close - first), first, {}};
}

}  // namespace respdb
