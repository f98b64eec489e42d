#pragma once
// The result of one statement, in the terms every call site examines.

#include <string>

namespace respdb::db {

enum class Code {
  ok,
  no_row,  // a SELECT … INTO or a fetch found nothing (1403)
  error,   // the statement failed and had no effect
};

struct Outcome {
  Code code = Code::ok;
  // The message text of the error, as the SQL error report prints it.
  std::string message;
  // The transaction itself is gone (connection lost, disk full, database
  // read-only …): nothing of the run can be committed any more.
  bool transaction_lost = false;
  // Refused without a report of its own: the statement would have stored a
  // row under a record this run refused, whose report stands for it.
  bool quiet = false;

  static Outcome success() { return {}; }
  static Outcome none() { return {Code::no_row, {}, false}; }
  static Outcome failure(std::string text, bool lost = false) {
    return {Code::error, std::move(text), lost};
  }
  static Outcome refused_quietly() { return {Code::error, {}, false, true}; }
  bool failed() const { return code == Code::error; }
};

}  // namespace respdb::db
