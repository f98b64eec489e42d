// Date words: every word of the input's lines converted as a record's date
// field is, through the run frame and the database's calendar; whatever the
// conversion gives must be the date that the standard library's calendar
// gives for the word.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dates.h"
#include "run.h"
#include "scratch.h"
#include "text.h"

namespace {

[[noreturn]] void fault(const std::string& word, const std::string& what) {
  fuzz::fail("the date word \"" + word + "\" " + what);
}

// What a date word (YYYY.DDD.HHMM, its year neither 2599 nor ????) stands for,
// by the standard library's calendar: the date text, or nothing when the year
// has no such day.
std::optional<std::string> date_text(const std::string& word) {
  using namespace std::chrono;
  const int y = std::stoi(word.substr(0, 4)), day_of_year = std::stoi(word.substr(5, 3));
  const year_month_day date{sys_days{year{y} / January / 1} + days{day_of_year - 1}};
  if (day_of_year < 1 || date.year() != year{y}) return std::nullopt;
  return respdb::text_of("%04d/%02u/%02u %.2s:%.2s:00", y, static_cast<unsigned>(date.month()),
                         static_cast<unsigned>(date.day()), word.c_str() + 9, word.c_str() + 11);
}

void convert_words(respdb::Run& run, const respdb::Line& line) {
  const respdb::Fields fields = run.fields(line);
  for (std::size_t i = 0; i < fields.count(); ++i) {
    std::string date;
    try {
      date = respdb::convert_date(run, fields, i, "date");
    } catch (const respdb::BadInput& bad) {
      fuzz::check_printable(bad.report(), "the report");
      continue;
    }
    const std::string word(fields.word(i, "date"));
    if (word.starts_with("2599") || word.starts_with("????")) continue;
    const std::optional<std::string> expected = date_text(word);
    if (!expected) fault(word, "was taken as " + date + ", a day its year does not have");
    if (date != *expected) fault(word, "gave " + date + " instead of " + *expected);
  }
}

int dates_main(int argc, char** argv) {
  const respdb::Program program{"dates", "dates.tbl", "converts date words"};
  return respdb::run_loader(argc, argv, program, convert_words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_file("dates.tbl", data, size);
  fuzz::run_loader(dates_main, "dates", {});
  return 0;
}
