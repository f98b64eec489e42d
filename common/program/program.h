#pragma once
// What every program shares, loader or not: the exit statuses, the options
// every command line takes, and the SQL error report.

#include <string>
#include <string_view>

#include "outcome.h"

namespace respdb {

// Exit statuses of the loaders and the epoch driver.
enum ExitStatus : int {
  exit_clean = 0,
  exit_nothing_committed = 1,
  exit_usage = 2,
  exit_committed_with_errors = 3,
};

// The options every program reads the same way; a program that does not
// take one treats it as a wrong word.
enum class CommonOption { none, help, version, dry_run, replace };
CommonOption common_option(std::string_view word);

// A line on standard error, after what standard output holds so far: the
// notes and hints a program adds for the operator beside its console text.
void note(std::string_view line);

// The --version line on standard output: the program's name and version.
void print_version(std::string_view program);

// A write past the file-size limit (ulimit -f) fails with EFBIG, as on a full
// disk, so that the program reports the file it could not write and ends
// with its own exit status, instead of being killed by SIGXFSZ.
void fail_writes_past_size_limit();

// The SQL error report of a failed statement: "ORACLE error detected:" and
// the message text, as the database client would have held it.
std::string sql_error_report(const db::Outcome& failure);

// The one way a run ends on an error: thrown where the error is met, with
// the exit status and the report, and caught once, at the program's top
// (run_loader for the loaders), which writes the report, ends the
// transaction without committing it and exits with the status. BadInput
// (table_file.h) is the one of bad input. A report left empty is written
// already, or not for that output.
struct RunAborted {
  int status = exit_nothing_committed;
  // For the console; for the program's log (a loader's Error.log).
  std::string console = {};
  std::string log = {};
};

}  // namespace respdb
