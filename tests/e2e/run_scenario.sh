#!/usr/bin/env bash
# Runs one end-to-end scenario against a fresh database and compares what the
# programs did with what the scenario expects.
#
#   run_scenario.sh BIN_DIR ROWS_TOOL sqlite|postgresql SCENARIO_DIR
#
# BIN_DIR holds the programs (curveload, recload, …, respdb-init); ROWS_TOOL is
# e2e_rows. On postgresql the scenario runs in the database of the test server
# named by RESPDB_TEST_PG_CONNECT (password in RESPDB_TEST_PG_PASSWORD), which
# it empties first; without that variable it is skipped (exit 77).
#
# A scenario folder holds:
#   command    the runs, one per line: [DIR:] [VAR=value …] PROGRAM [ARG …]
#              The last line is the run under test. Lines before it prepare
#              the database and must exit 0; their output is not compared.
#              DIR: runs the program in that subfolder of the scenario (it has
#              its own table files); VAR=value sets a variable for that run
#              only (RESPDB_CONNECT=sqlite:/nonexistent/x.db for example).
#              "sql FILE.sql" runs that SQL file of the scenario against the
#              database, in one transaction (ROWS_TOOL --sql): preparation of
#              rows no program of the scenario writes.
#              "fixture NAME [SUBFOLDER]" is no run: the files of the shared
#              fixture tests/e2e/fixtures/NAME (files several tests load,
#              such as siteload_hardware: the sensors, filter-amplifier,
#              datalogger and filter sequences a station file names) are
#              copied, with their subfolders, into the working directory, or
#              into its SUBFOLDER (fixture first_loaded_site site: the network
#              that the preparation runs "site: …" load), beside the
#              scenario's own files. Neither the scenario nor an earlier
#              fixture may hold a file of the same name there.
#              Blank lines and lines starting with '#' are ignored.
#   stdout     the console output of the run under test, exact bytes
#   Error.log  the Error.log it leaves, exact bytes; absent: there must be none
#   stderr     its standard error, exact bytes; absent: it must be empty
#   status     its exit status
#   rows       optional: queries and their rows after all runs (see rows.cpp)
#   backends   optional: the backends it applies to, one a line (default both;
#              read by tests/CMakeLists.txt)
# A bin/ folder holds stand-ins for programs outside the suite that a program
# starts (respbuild), found first on the PATH.
# Everything else (table files, subfolders) is copied into a scratch working
# directory, where the runs take place. RESPDB_E2E_KEEP=1 keeps that directory
# (and the SQLite database beside it) when the scenario fails.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR ROWS_TOOL sqlite|postgresql SCENARIO_DIR" "$@"
rows_tool=$2
backend=$3
scenario=$(cd "$4" && pwd)
label=$(basename "$scenario")

start_scratch respdb-e2e
copy_work "$scenario" command stdout Error.log stderr status rows backends
copy_fixtures "$scenario/command"

use_backend "$scratch/respdb.db"
fresh_database
read_runs "$scenario/command"
run_preparations
run_command "${runs[-1]}"
echo "[$backend] $label: ${runs[-1]} -> exit status $run_status"

expected_status=$(tr -d '[:space:]' <"$scenario/status")
if [ "$run_status" != "$expected_status" ]; then
  fail "exit status $run_status, expected $expected_status"
fi
compare stdout "$scenario/stdout" "$scratch/stdout"
if [ -f "$scenario/stderr" ]; then
  compare stderr "$scenario/stderr" "$scratch/stderr"
else
  expect_no_stderr
fi
expect_file Error.log "$scenario/Error.log" "$run_dir/Error.log"
if [ -f "$scenario/rows" ]; then
  if ! "$rows_tool" "$RESPDB_CONNECT" "$scenario/rows" >"$scratch/rows" 2>&1; then
    fail "a rows query failed"
  fi
  if ! cmp -s "$scenario/rows" "$scratch/rows"; then
    fail "rows differ"
    diff -u --label "expected rows" --label "actual rows" "$scenario/rows" "$scratch/rows"
  fi
fi

finish
