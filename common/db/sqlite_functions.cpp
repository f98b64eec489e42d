#include "sqlite_functions.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "calendar.h"
#include "messages.h"

namespace respdb::db {
namespace {

struct Instant {
  int year, month, day, hour, minute, second;
};

std::optional<int> digits(std::string_view s, std::size_t from, std::size_t count) {
  if (from + count > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

bool valid(const Instant& t) {
  return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= days_in_month(t.year, t.month) && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// 'YYYY/MM/DD HH24:MI:SS', or 'YYYY/MM/DD' alone; '-' is taken for '/' too.
std::optional<Instant> parse_date_text(std::string_view s) {
  auto sep = [&](std::size_t i, char a, char b) { return i < s.size() && (s[i] == a || s[i] == b); };
  auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  if (!y || !mo || !d || !sep(4, '/', '-') || s[7] != s[4]) return std::nullopt;
  Instant t{*y, *mo, *d, 0, 0, 0};
  if (s.size() != 10) {
    auto h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    if (s.size() != 19 || !sep(10, ' ', 'T') || !sep(13, ':', ':') || !sep(16, ':', ':') || !h || !mi || !se)
      return std::nullopt;
    t.hour = *h;
    t.minute = *mi;
    t.second = *se;
  }
  if (!valid(t)) return std::nullopt;
  return t;
}

// Exactly 'YYYY/MM/DD HH24:MI:SS', the form the database prints its dates in.
std::optional<Instant> parse_exact_date_text(std::string_view s) {
  if (s.size() != 19 || s[4] != '/' || s[10] != ' ') return std::nullopt;
  return parse_date_text(s);
}

// 'YYYY/MM/DD HH24:MI:SS'. Every date a loader converts comes through here, so
// the digits are written directly rather than through printf.
std::string format(const Instant& t) {
  std::string text = "0000/00/00 00:00:00";
  const auto put = [&](std::size_t end, int value) {
    for (std::size_t i = end; value > 0; value /= 10) text[--i] = static_cast<char>('0' + value % 10);
  };
  put(4, t.year);
  put(7, t.month);
  put(10, t.day);
  put(13, t.hour);
  put(16, t.minute);
  put(19, t.second);
  return text;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string_view text_argument(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  return text ? std::string_view(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

void fail(sqlite3_context* context, const std::string& message) {
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

void result_text(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// TO_DATE(text, 'YYYY.DDD') and TO_DATE(text, 'YYYY/MM/DD HH24:MI:SS').
void to_date(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  std::string_view text = text_argument(argv[0]);
  std::string_view format_text = text_argument(argv[1]);
  if (format_text == "YYYY.DDD") {
    std::string date;
    const Outcome outcome = day_of_year_date(text, date);
    if (outcome.failed()) return fail(context, outcome.message);
    return result_text(context, date);
  }
  if (format_text == "YYYY/MM/DD HH24:MI:SS") {
    auto t = parse_date_text(text);
    if (!t || text.size() != 19) return fail(context, messages::invalid_date_text(text));
    return result_text(context, format(*t));
  }
  fail(context, "ORA-01821: date format not recognized");
}

// TO_CHAR(date, 'YYYY/MM/DD HH24:MI:SS'): dates are already held in that form.
void to_char(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  if (text_argument(argv[1]) != "YYYY/MM/DD HH24:MI:SS")
    return fail(context, "ORA-01821: date format not recognized");
  auto t = parse_date_text(text_argument(argv[0]));
  if (!t) return fail(context, messages::invalid_date_text(text_argument(argv[0])));
  result_text(context, format(*t));
}

// Seconds since 1970-01-01 00:00:00: a number that grows with time. Only the
// database's own date form of a real instant is read; NULL (an empty text) and
// anything else fail the statement.
void string2nominal(sqlite3_context* context, int, sqlite3_value** argv) {
  std::string_view text = text_argument(argv[0]);
  auto t = parse_exact_date_text(text);
  if (!t) return fail(context, messages::invalid_date_text(text));
  double seconds = static_cast<double>(days_from_civil(t->year, t->month, t->day)) * 86400.0 +
                   t->hour * 3600.0 + t->minute * 60.0 + t->second;
  sqlite3_result_double(context, seconds);
}

// SYSDATE: the local time of the statement, in the database's date form. Every
// row a loader writes carries one; the text is made once per second, not by
// strftime's own formatting for every row.
struct LocalClock {
  std::time_t second = -1;
  char text[20] = {};
};

void sysdate(sqlite3_context* context, int, sqlite3_value**) {
  auto* clock = static_cast<LocalClock*>(sqlite3_user_data(context));
  const std::time_t now = std::time(nullptr);
  if (now != clock->second) {
    std::tm local{};
    if (!localtime_r(&now, &local)) return fail(context, "local time unavailable");
    const Instant t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec};
    format(t).copy(clock->text, sizeof clock->text - 1);
    clock->second = now;
  }
  sqlite3_result_text(context, clock->text, sizeof clock->text - 1, SQLITE_TRANSIENT);
}

}  // namespace

int register_oracle_functions(sqlite3* connection) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function_v2(connection, "respdb_sysdate", 0, SQLITE_UTF8, new LocalClock, sysdate, nullptr,
                                      nullptr, [](void* clock) { delete static_cast<LocalClock*>(clock); });
  if (rc == SQLITE_OK) rc = sqlite3_create_function(connection, "to_date", 2, flags, nullptr, to_date, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(connection, "to_char", 2, flags, nullptr, to_char, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(connection, "kronal_string2nominal", 1, flags, nullptr, string2nominal,
                                 nullptr, nullptr);
  return rc;
}

}  // namespace respdb::db
