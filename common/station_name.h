#pragma once
// The station name of a station line: the text between double quotes after the
// station's code, network and position, blanks inside it kept as written.

#include <cstddef>
#include <string>
#include <string_view>

namespace respdb {

// The longest station name a station row holds.
constexpr std::size_t station_name_width = 50;

struct StationName {
  std::string name;     // the name, when `problem` is empty
  std::string problem;  // why the line holds no name, as a bad-input report says it
};

// Reads the name from `rest`, the text of the line after its last word before
// the name. The name runs from the first non-blank character after the
// opening double quote to the last double quote of the line; only blanks and
// tabs may follow that closing quote.
StationName read_station_name(std::string_view rest);

// The text of `line` after its first `words` words (words separated by blanks
// and tabs); empty when the line has fewer.
std::string_view after_words(std::string_view line, std::size_t words);

}  // namespace respdb
