#pragma once
// What every program shares, loader or not: the exit statuses, the options
// every command line takes, and the SQL error report.

#include <string>
#include <string_view>

#include "outcome.h"

namespace respdb {

// The exit statuses of every program: 0, 1 and 2 mean the same for all; 3
// and 4 say what a program did not do of what it was asked.
enum ExitStatus : int {
  exit_clean = 0,              // done: loaded and committed, written, answered
  exit_nothing_committed = 1,  // failed: nothing of the run is stored or written
  exit_usage = 2,              // wrong arguments
  // A loader committed, but some statements failed (each is in Error.log);
  // epochrun ran respbuild, but some runs failed.
  exit_committed_with_errors = 3,
  exit_no_data = 3,   // respserve: nothing matches the query
  exit_findings = 4,  // respbuild --check: the checks found something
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
