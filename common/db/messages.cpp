#include "messages.h"

#include <algorithm>
#include <cctype>

namespace respdb::db::messages {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

std::string unique_violation(const Translation& statement) {
  return "ORA-00001: unique constraint violated on " + statement.table;
}

std::string foreign_key_violation(const Translation& statement) {
  return "ORA-02291: integrity constraint violated on " + statement.table +
         " - parent key not found";
}

std::string null_violation(const Translation& statement, std::string_view column) {
  std::string name(column);
  for (const std::string& c : statement.columns)
    if (upper(c) == upper(column)) name = c;
  return "ORA-01400: cannot insert NULL into " + statement.table + "." + name;
}

std::string check_violation(const Translation& statement) {
  return "ORA-02290: check constraint violated on " + statement.table;
}

std::string currval_undefined(std::string_view sequence) {
  return "ORA-08002: sequence " + upper(sequence) + ".CURRVAL is not yet defined in this session";
}

std::string sequence_missing(std::string_view sequence) {
  return "ORA-02289: sequence " + upper(sequence) + " does not exist";
}

std::string too_many_rows() {
  return "ORA-01422: exact fetch returns more than requested number of rows";
}

std::string not_connected() { return "ORA-03114: not connected to ORACLE"; }

std::string invalid_day_of_year() {
  return "ORA-01848: day of year must be between 1 and 365 (366 for leap year)";
}

std::string invalid_date_text(std::string_view text) {
  return "ORA-01841: date text not understood: \"" + std::string(text) + "\"";
}

}  // namespace respdb::db::messages
