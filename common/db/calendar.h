#pragma once
// The calendar of the database functions: proleptic Gregorian, years from 1.
// SQLite's TO_DATE is computed here, and the PostgreSQL schema's
// oracle.to_date computes the same dates with the same messages, so a client
// that holds a date the database has shown it may compute its neighbours.

#include <string>
#include <string_view>

#include "outcome.h"

namespace respdb::db {

bool leap_year(int year);
int days_in_month(int year, int month);

// TO_DATE(text, 'YYYY.DDD') in the database's date form 'YYYY/MM/DD 00:00:00',
// into `date`; a text that names no real day fails with the message every
// backend gives.
Outcome day_of_year_date(std::string_view text, std::string& date);

}  // namespace respdb::db
