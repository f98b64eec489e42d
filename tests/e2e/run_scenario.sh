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
#              Blank lines and lines starting with '#' are ignored.
#   stdout     the console output of the run under test, exact bytes
#   Error.log  the Error.log it leaves, exact bytes; absent: there must be none
#   stderr     its standard error, exact bytes; absent: it must be empty
#   status     its exit status
#   rows       optional: queries and their rows after all runs (see rows.cpp)
#   backends   optional: the backends it applies to, one a line (default both;
#              read by tests/CMakeLists.txt)
# Everything else (table files, subfolders) is copied into a scratch working
# directory, where the runs take place. RESPDB_E2E_KEEP=1 keeps that directory
# (and the SQLite database beside it) when the scenario fails.
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BIN_DIR ROWS_TOOL sqlite|postgresql SCENARIO_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
rows_tool=$2
backend=$3
scenario=$(cd "$4" && pwd)
name=$(basename "$scenario")
export LC_ALL=C

expected_files=(command stdout Error.log stderr status rows backends)
failures=0

fail() {
  echo "FAIL [$backend] $name: $*"
  failures=$((failures + 1))
}

# Shows a difference of exact bytes: tabs as ^I, line ends as $, a missing
# final newline as a line without $.
show_diff() {
  local expected=$1 actual=$2
  diff -u --label "expected $(basename "$expected")" --label "actual" <(cat -A "$expected") <(cat -A "$actual")
}

compare() {
  local what=$1 expected=$2 actual=$3
  if ! cmp -s "$expected" "$actual"; then
    fail "$what differs"
    show_diff "$expected" "$actual"
  fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/respdb-e2e.XXXXXX")
work=$scratch/work
mkdir -p "$work" "$scratch/home"
cleanup() {
  if [ "$failures" -gt 0 ] && [ -n "${RESPDB_E2E_KEEP:-}" ]; then
    echo "kept for inspection: $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT

for entry in "$scenario"/* "$scenario"/.[!.]*; do
  [ -e "$entry" ] || continue
  base=$(basename "$entry")
  [[ " ${expected_files[*]} " == *" $base "* ]] && continue
  cp -R "$entry" "$work/"
done

# The programs see only the settings the scenario gives them.
unset RESPDB_CONNECT RESPDB_USER RESPDB_PASSWORD RESPDB_CONFIG RESPDB_COEFF_DIR
export HOME=$scratch/home

case $backend in
  sqlite)
    export RESPDB_CONNECT=sqlite:$scratch/respdb.db
    ;;
  postgresql)
    if [ -z "${RESPDB_TEST_PG_CONNECT:-}" ]; then
      echo "SKIP [$backend] $name: RESPDB_TEST_PG_CONNECT is not set"
      exit 77
    fi
    export RESPDB_CONNECT=$RESPDB_TEST_PG_CONNECT
    export RESPDB_PASSWORD=${RESPDB_TEST_PG_PASSWORD:-}
    # One database serves every scenario in turn (ctest's RESOURCE_LOCK keeps
    # them apart): everything the previous one created goes first. The
    # programs log in as their default user, vadrodba, and so does psql here.
    if ! PGPASSWORD=$RESPDB_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -U vadrodba -d "$RESPDB_CONNECT" \
      -c 'DROP OWNED BY CURRENT_USER' >"$scratch/psql.out" 2>&1; then
      fail "cannot empty the test database"
      cat "$scratch/psql.out"
      exit 1
    fi
    ;;
  *)
    echo "unknown backend: $backend" >&2
    exit 2
    ;;
esac

if ! "$bin/respdb-init" >"$scratch/init.out" 2>&1; then
  fail "respdb-init failed"
  cat "$scratch/init.out"
  exit 1
fi

# Sanitizer reports must not pass for an expected exit status of 1.
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=86}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-exitcode=86:print_stacktrace=1}

runs=()
while IFS= read -r line || [ -n "$line" ]; do
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  runs+=("$line")
done <"$scenario/command"
if [ ${#runs[@]} -eq 0 ]; then
  fail "the command file names no program"
  exit 1
fi

# Runs one command line in its folder; sets run_dir and run_status.
run() {
  local words dir=. assignments=() program
  read -ra words <<<"$1"
  if [[ ${words[0]} == *: ]]; then
    dir=${words[0]%:}
    words=("${words[@]:1}")
  fi
  while [[ ${#words[@]} -gt 0 && ${words[0]} == [A-Z_]*=* ]]; do
    assignments+=("${words[0]}")
    words=("${words[@]:1}")
  done
  program=${words[0]:-}
  run_dir=$work/$dir
  if [ "$program" = sql ]; then
    env "${assignments[@]}" "$rows_tool" --sql "$RESPDB_CONNECT" "$run_dir/${words[1]:-}" \
      </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
    run_status=$?
    return
  fi
  if [ -z "$program" ] || [ ! -x "$bin/$program" ]; then
    echo "no program '$program' in $bin" >"$scratch/stderr"
    : >"$scratch/stdout"
    run_status=127
    return
  fi
  mkdir -p "$run_dir"
  (cd "$run_dir" && env "${assignments[@]}" "$bin/$program" "${words[@]:1}") \
    </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
  run_status=$?
}

last=$((${#runs[@]} - 1))
for ((i = 0; i < last; ++i)); do
  run "${runs[i]}"
  if [ "$run_status" -ne 0 ]; then
    fail "preparation '${runs[i]}' exited with $run_status"
    cat "$scratch/stdout" "$scratch/stderr"
    exit 1
  fi
done

run "${runs[last]}"
echo "[$backend] $name: ${runs[last]} -> exit status $run_status"

expected_status=$(tr -d '[:space:]' <"$scenario/status")
if [ "$run_status" != "$expected_status" ]; then
  fail "exit status $run_status, expected $expected_status"
fi
compare stdout "$scenario/stdout" "$scratch/stdout"
if [ -f "$scenario/stderr" ]; then
  compare stderr "$scenario/stderr" "$scratch/stderr"
elif [ -s "$scratch/stderr" ]; then
  fail "unexpected output on standard error:"
  cat "$scratch/stderr"
fi
if [ -f "$scenario/Error.log" ]; then
  if [ -f "$run_dir/Error.log" ]; then
    compare Error.log "$scenario/Error.log" "$run_dir/Error.log"
  else
    fail "no Error.log was written"
  fi
elif [ -e "$run_dir/Error.log" ]; then
  fail "an Error.log was written, none expected:"
  cat -A "$run_dir/Error.log"
fi
if [ -f "$scenario/rows" ]; then
  if ! "$rows_tool" "$RESPDB_CONNECT" "$scenario/rows" >"$scratch/rows" 2>&1; then
    fail "a rows query failed"
  fi
  if ! cmp -s "$scenario/rows" "$scratch/rows"; then
    fail "rows differ"
    diff -u --label "expected rows" --label "actual rows" "$scenario/rows" "$scratch/rows"
  fi
fi

if [ "$failures" -eq 0 ]; then
  echo "PASS [$backend] $name"
  exit 0
fi
exit 1
