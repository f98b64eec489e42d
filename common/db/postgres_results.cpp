#include "postgres_results.h"

#include <initializer_list>
#include <string_view>

#include "messages.h"

namespace respdb::db {
namespace {

// Type identifiers of the server's date and time types (fixed in every
// PostgreSQL release).
constexpr Oid date_type = 1082;
constexpr Oid timestamp_type = 1114;
constexpr Oid timestamp_with_zone_type = 1184;

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

// Message texts span lines; the SQL error report prints one.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The sequence a message names ("currval of sequence "pnseq" is not yet
// defined …"), when the statement calls one of `functions` on it.
std::optional<std::string> named_sequence(const std::string& message, const std::string& sql,
                                          std::initializer_list<std::string_view> functions) {
  const std::size_t open = message.find('"');
  const std::size_t close = open == std::string::npos ? open : message.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  const std::string name = message.substr(open + 1, close - open - 1);
  for (std::string_view function : functions)
    if (sql.find(std::string(function) + "('" + name + "')") != std::string::npos) return name;
  return std::nullopt;
}

// The first sequence whose currval the statement reads.
std::optional<std::string> first_currval(const std::string& sql) {
  const std::string call = "currval('";
  const std::size_t start = sql.find(call);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t from = start + call.size();
  const std::size_t end = sql.find('\'', from);
  if (end == std::string::npos) return std::nullopt;
  return sql.substr(from, end - from);
}

// 'YYYY-MM-DD[ HH:MM:SS[.fff][+zz]]' to 'YYYY/MM/DD HH:MM:SS'.
std::string date_text(const std::string& value) {
  if (value.size() < 10 || value[4] != '-' || value[7] != '-') return value;
  std::string text = value.substr(0, 4) + '/' + value.substr(5, 2) + '/' + value.substr(8, 2);
  text += value.size() == 10 ? std::string(" 00:00:00") : value.substr(10, 9);
  return text;
}

}  // namespace

std::string failure_message(const PGresult* result, const Translation& statement) {
  const std::string state = field(result, PG_DIAG_SQLSTATE);
  const std::string primary = server_message(result);
  if (state == "23505") return messages::unique_violation(statement);
  if (state == "23503") return messages::foreign_key_violation(statement);
  if (state == "23502") return messages::null_violation(statement, field(result, PG_DIAG_COLUMN_NAME));
  if (state == "23514") return messages::check_violation(statement);
  if (state == "55000") {
    auto sequence = named_sequence(primary, statement.sql, {"currval"});
    if (!sequence) sequence = first_currval(statement.sql);
    if (sequence) return messages::currval_undefined(*sequence);
  }
  if (state == "42P01") {
    if (auto sequence = named_sequence(primary, statement.sql, {"nextval", "currval"}))
      return messages::sequence_missing(*sequence);
  }
  return primary;
}

std::string server_message(const PGresult* result) {
  std::string primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (primary.empty()) primary = PQresultErrorMessage(result);
  return one_line(primary);
}

bool connection_gone(const PGresult* result, const PGconn* connection) {
  if (PQstatus(connection) == CONNECTION_BAD) return true;
  const std::string state = field(result, PG_DIAG_SQLSTATE);
  // Connection exceptions, and the server's own shutdown or crash.
  return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

bool loses_transaction(const PGresult* result, const PGconn* connection) {
  // A read-only database or standby refuses every write of the run alike.
  return connection_gone(result, connection) || field(result, PG_DIAG_SQLSTATE) == "25006";
}

std::optional<std::string> value_text(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  std::string value(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
  switch (PQftype(result, column)) {
    case date_type:
    case timestamp_type:
    case timestamp_with_zone_type:
      return date_text(value);
    default:
      return value;
  }
}

TextRow row_text(const PGresult* result, int row) {
  TextRow values;
  for (int column = 0; column < PQnfields(result); ++column) values.push_back(value_text(result, row, column));
  return values;
}

std::string connection_message(const PGconn* connection) { return one_line(PQerrorMessage(connection)); }

}  // namespace respdb::db
