#include "calendar.h"

#include "messages.h"

namespace respdb::db {
namespace {

// Gives -1 for a non-digit or text that ends early, so it can run before the length is checked.
int digits(std::string_view s, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// Fills leftwards from just before `end`, leaving the template's zeros as padding.
void put(std::string& text, std::size_t end, int value) {
  for (std::size_t i = end; value > 0; value /= 10) text[--i] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

Outcome day_of_year_date(std::string_view text, std::string& date) {
  const int year = digits(text, 0, 4), day_of_year = digits(text, 5, 3);
  if (text.size() != 8 || text[4] != '.' || year < 1 || day_of_year < 0)
    return Outcome::failure(messages::invalid_date_text(text));
  if (day_of_year < 1 || day_of_year > (leap_year(year) ? 366 : 365))
    return Outcome::failure(messages::invalid_day_of_year());
  // Whole months are taken off until the rest fits: 2000.061 goes 61, 30, 1 and ends at
  // 2000/03/01.
  int month = 1, day = day_of_year;
  while (day > days_in_month(year, month)) day -= days_in_month(year, month++);
  date = "0000/00/00 00:00:00";
  put(date, 4, year);
  put(date, 7, month);
  put(date, 10, day);
  return Outcome::success();
}

}  // namespace respdb::db
