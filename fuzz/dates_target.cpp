// Date words: every word of the input's lines converted as a record's date
// field is, through the run frame and the database's calendar; whatever the
// conversion gives must be a real date in the database's date text.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dates.h"
#include "run.h"
#include "scratch.h"

namespace {

[[noreturn]] void fault(const std::string& word, const std::string& date) {
  fuzz::fail("the date word \"" + word + "\" gave \"" + date + "\"");
}

int two_digits(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// YYYY/MM/DD HH:MI:00 with a month, day, hour and minute that exist.
bool is_date_text(const std::string& date) {
  static const std::string shape = "dddd/dd/dd dd:dd:00";
  if (date.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (shape[i] == 'd' ? !digit : date[i] != shape[i]) return false;
  }
  const int month = two_digits(date, 5), day = two_digits(date, 8);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && two_digits(date, 11) <= 23 &&
         two_digits(date, 14) <= 59;
}

void convert_words(respdb::Run& run, const respdb::Line& line) {
  const respdb::Fields fields = run.fields(line);
  for (std::size_t word = 0; word < fields.count(); ++word) {
    try {
      const std::string date = respdb::convert_date(run, fields, word, "date");
      if (!is_date_text(date)) fault(fields.word(word, "date"), date);
    } catch (const respdb::BadInput& bad) {
      fuzz::check_printable(bad.report(), "the report");
    }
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
