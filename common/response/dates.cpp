#include "dates.h"

#include <cctype>

#include "calendar.h"
#include "text.h"

namespace respdb {
namespace {

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

int number(std::string_view s) { return std::stoi(std::string(s)); }

// The date of 'YYYY.DDD' as the database's TO_DATE gives it. The database is
// asked for the first date of each year in a run and for every date the
// client's calendar refuses (its message is the database's to give); once it
// has answered a day of a year as the client's calendar does, which is the
// database's own (db/calendar.h), the other days of that year are computed
// here, and a record waits for no answer.
db::Outcome calendar_date(Run& run, std::string& year_and_day, std::string& answer) {
  std::string computed;
  const bool computable = !db::day_of_year_date(year_and_day, computed).failed();
  auto& confirmed_years = run.remembered().calendar_years;
  const std::string year = year_and_day.substr(0, 4);
  if (computable && confirmed_years.count(year)) {
    answer = computed;
    return db::Outcome::success();
  }
  db::Outcome outcome =
      run.ask("select TO_CHAR(TO_DATE(:b0,'YYYY.DDD'),'YYYY/MM/DD HH24:MI:SS') into :b1  from DUAL ",
              {db::bind(year_and_day), db::bind(answer)});
  if (computable && !outcome.failed() && answer == computed) confirmed_years.insert(year);
  return outcome;
}

}  // namespace

std::string convert_date(Run& run, const Fields& fields, std::size_t word, std::string_view field) {
  return convert_date(run, fields, fields.text(word, field, date_word_width), field);
}

std::string convert_date(Run& run, const Fields& fields, const std::string& date, std::string_view field) {
  auto refuse = [&](const std::string& why) { fields.fail(field, quoted(date) + " is not a real date (" + why + ")"); };
  const std::string_view year = std::string_view(date).substr(0, 4);
  // The far-future and the unknown year stand for open ends of a period;
  // whatever follows them does not matter, nor whether anything does.
  if (year == "2599") return "3000/01/01 00:00:00";
  if (year == "????") return "0001/01/01 00:00:00";
  if (date.size() < 13) refuse("expected YYYY.DDD.HHMM");

  const std::string_view d(date);
  if (!all_digits(year) || d[4] != '.' || !all_digits(d.substr(5, 3)) || !all_digits(d.substr(9, 4)))
    refuse("expected YYYY.DDD.HHMM");
  if (number(d.substr(9, 2)) > 23) refuse("hour over 23");
  if (number(d.substr(11, 2)) > 59) refuse("minute over 59");

  std::string year_and_day = date.substr(0, 8);
  std::string answer;
  db::Outcome outcome = calendar_date(run, year_and_day, answer);
  if (outcome.failed()) refuse(outcome.message);
  if (answer.size() < 10) refuse("the database gave no date");
  return text_of("%.4s/%.2s/%.2s %.2s:%.2s:00", date.c_str(), answer.c_str() + 5, answer.c_str() + 8,
                 date.c_str() + 9, date.c_str() + 11);
}

}  // namespace respdb
