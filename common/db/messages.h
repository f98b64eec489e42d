#pragma once
// The message texts of database errors. Both backends word the errors that a
// loader can meet the same way, so that a run reads the same on either.

#include <string>
#include <string_view>

#include "statement.h"

namespace respdb::db::messages {

std::string unique_violation(const Translation& statement);
std::string foreign_key_violation(const Translation& statement);
// `column` as the backend names it; the statement's own spelling is used.
std::string null_violation(const Translation& statement, std::string_view column);
std::string check_violation(const Translation& statement);
std::string currval_undefined(std::string_view sequence);
std::string sequence_missing(std::string_view sequence);
std::string too_many_rows();
std::string not_connected();
std::string invalid_day_of_year();
std::string invalid_date_text(std::string_view text);

}  // namespace respdb::db::messages
