#pragma once
// The station name of a station line: the text between double quotes after the
// station's code, network and position, blanks inside it kept as written.

#include <cstddef>
#include <string>
#include <string_view>

namespace respdb {

struct StationName {
  std::string_view name;  // the name, when `problem` is empty
  std::size_t offset = 0;  // where the name starts in the text read
  std::string problem;     // why the text holds no name, as a bad-input report says it
};

// Reads the name from `rest`, the text of the line after its last word before
// the name. The name runs from the first non-blank character after the
// opening double quote to the last double quote of the line; only blanks and
// tabs may follow that closing quote. The name is a view into `rest`.
StationName read_station_name(std::string_view rest);

// The text of `line` after its first `words` words, split as the reader splits
// a line; empty when the line has fewer.
std::string_view after_words(std::string_view line, std::size_t words);

}  // namespace respdb
