#pragma once
// Table-file dates (1998.032.1230: year, day of the year, a separator, hour
// and minute) and the database's date text (1998/02/01 12:30:00).

#include <cstddef>
#include <string>
#include <string_view>

#include "run.h"
#include "table_file.h"

namespace respdb {

// The width of a date word on a record line.
constexpr std::size_t date_word_width = 15;

// Converts word `word` of a record line into the database date text. The
// calendar (day of the year to month and day) is the database's work; a date
// that is not a real one is bad input.
std::string convert_date(Run& run, const Fields& fields, std::size_t word, std::string_view field);
// The same for a date word already taken from `fields` (a loader that also
// echoes the word as written), so that it is checked once.
std::string convert_date(Run& run, const Fields& fields, const std::string& date, std::string_view field);

}  // namespace respdb
