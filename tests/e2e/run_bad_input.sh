#!/usr/bin/env bash
# Runs one case of a program's bad-input table against a fresh database.
#
#   run_bad_input.sh BIN_DIR ROWS_TOOL sqlite|postgresql TABLE_DIR [CASE]
#
# BIN_DIR holds the programs, ROWS_TOOL is e2e_rows. On postgresql the case
# runs in the database of the test server named by RESPDB_TEST_PG_CONNECT
# (password in RESPDB_TEST_PG_PASSWORD), which it empties first; without that
# variable it is skipped (exit 77). Without CASE the untouched fixture is run:
# its run under test must exit 0 with nothing on standard error, so that every
# case's report comes from the case's own edits.
#
# A bad-input table is one shared fixture per program and a file of cases:
#
#   tests/e2e/bad_input/<name>/   (one per program, e.g. recload, stageload)
#     command   the runs, in the format of a scenario's command file (see
#               run_scenario.sh): preparation runs, then the run under test on
#               the LAST line; "fixture NAME [SUBFOLDER]" lines add a shared fixture's
#               files, which the cases may edit as the table's own
#     <files>   the good table files (and subfolders) the runs need
#     cases     the table of cases
#
# `cases` holds blocks separated by blank lines; lines starting with `#` are
# comments. Fields are separated by one space; a <text> is the rest of the
# line after the space that ends the field before it, leading blanks included.
#
#   case <name>               starts a case (name: [a-z0-9_]+); it becomes the
#                             test e2e/<backend>/bad_input/<table>/<name>
#   edit <file> <N> <text>    replace line N of <file> with <text>
#   insert <file> <N> <text>  insert <text> as a new line N (N = count+1 appends)
#   delete <file> <N>         remove line N
#   truncate <file> <N>       keep only the first N lines of <file>
#   no-newline <file>         drop the newline at the end of the last line
#   write <file> <text>       the whole file is exactly <text> (creates it if
#                             missing; end <text> with \n for a final newline)
#   fifo <file>               <file> becomes a FIFO that nothing writes to: a
#                             run that opens it waits for a writer, and one
#                             comes after 20 s, writes nothing and goes (so a
#                             run that waits on it ends, with a wrong report)
#   report <text>             the expected report, e.g.
#                             report  Error [datlog.tbl, line 7, sens: "4e5V" is not a number].
#   status <N>                optional, default 1
#   run <command line>        optional: the run under test instead of the
#                             command file's last line (a program's arguments
#                             are its bad input)
#   console-only              optional: the report goes to the console only
#                             (no Error.log)
#   empty-log                 optional: the report goes to the console only,
#                             and Error.log is left empty (a run that gives up
#                             whole, such as stageload without its coefficient
#                             file)
#   log-only                  optional: the report goes to Error.log only
#   after-report <text>       optional: what follows the report instead of the
#                             blank line (\n\n); nothing when <text> is empty
#   console <text>            optional, repeatable: one line of the console
#                             before the report. A case with console lines
#                             checks the whole console: these lines joined by
#                             newlines, then "\n<report>" and what follows it
#                             (with log-only: nothing; an empty last `console`
#                             line stands for a final newline).
#   stderr <text>             optional, repeatable: one line the run prints on
#                             standard error (a note or hint beside the
#                             report); without it, standard error is empty
#   log <text>                optional, repeatable: one line of Error.log. A
#                             case with log lines expects Error.log to be
#                             exactly these lines, each ended by a newline,
#                             in place of the one made from the report (a run
#                             whose report goes to the console only, after
#                             the SQL error report it logged; an empty first
#                             `log` line stands for the log's opening newline)
#
# <file> is a path in the working directory (before/datlog.tbl for a
# preparation run's file). In <text>, backslash escapes are decoded: \t \r \n
# (\n makes several lines) \xHH (not \x00) \\. Several edits per case are
# allowed; they apply in order, to the lines as the edits before left them,
# and keep a file's final newline (or its absence).
#
# From a case the runner derives: the exit status 1 (or `status`); Error.log
# exactly "\n<report>\n\n" (absent with console-only; its `log` lines when
# given); the console ending with
# "\n<report>\n\n" (not containing the report with log-only); standard error
# as its `stderr` lines give it (else nothing); and the database holding exactly what it held after the
# preparation runs (every table compared, see e2e_rows --dump).
# RESPDB_E2E_KEEP=1 keeps the scratch directory when the case fails.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR ROWS_TOOL sqlite|postgresql TABLE_DIR [CASE]" "$@"
rows_tool=$2
backend=$3
table=$(cd "$4" && pwd)
case_name=${5:-}
label=bad_input/$(basename "$table")${case_name:+/$case_name}

# A fault of the cases file itself.
bad_table() {
  fail "cases${directive_line:+, line $directive_line}: $*"
  exit 1
}

# decode TEXT: sets `decoded` to TEXT with its backslash escapes decoded.
decode() {
  local rest=$1 byte escape='^([^\]*)\\(.)(.*)$'
  decoded=
  while [[ $rest =~ $escape ]]; do
    decoded+=${BASH_REMATCH[1]}
    rest=${BASH_REMATCH[3]}
    case ${BASH_REMATCH[2]} in
      t) decoded+=$'\t' ;;
      r) decoded+=$'\r' ;;
      n) decoded+=$'\n' ;;
      \\) decoded+='\' ;;
      x)
        [[ $rest =~ ^[0-9A-Fa-f]{2} && ${rest:0:2} != 00 ]] || bad_table "\\x needs two hex digits (not 00)"
        printf -v byte "\\x${rest:0:2}"
        decoded+=$byte
        rest=${rest:2}
        ;;
      *) bad_table "unknown escape \\${BASH_REMATCH[2]}" ;;
    esac
  done
  [[ $rest == *\\ ]] && bad_table "a backslash ends the text"
  decoded+=$rest
}

# inside_fixture FILE: FILE must name a path inside the working copy.
inside_fixture() {
  [[ $1 != /* && /$1/ != */../* ]] || bad_table "$1 is not a path inside the fixture"
}

# The file an edit works on, as `lines` (no line ends) and `final_newline`.
load_lines() {
  inside_fixture "$1"
  edited=$work/$1
  [ -f "$edited" ] || bad_table "no file $1 in the fixture"
  mapfile -t lines <"$edited"
  final_newline=1
  [ -s "$edited" ] && [ -n "$(tail -c 1 "$edited")" ] && final_newline=0
}

save_lines() {
  if [ ${#lines[@]} -eq 0 ]; then
    : >"$edited"
    return
  fi
  printf '%s\n' "${lines[@]}" >"$edited"
  [ "$final_newline" -eq 1 ] || truncate -s -1 "$edited"
}

# line_number N LOW HIGH_OFFSET: N must be a line number from LOW to the
# file's line count plus HIGH_OFFSET.
line_number() {
  [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -ge "$2" ] && [ "$1" -le $((${#lines[@]} + $3)) ] ||
    bad_table "line '$1' is not in $2..$((${#lines[@]} + $3)) of the file"
}

# The decoded text as lines to put into a file.
text_lines() {
  decode "$1"
  mapfile -t new_lines <<<"$decoded"
}

# split_field TEXT: sets `field` to the text up to its first space, `rest` to the
# text after that space (empty without one).
split_field() {
  field=${1%% *}
  rest=
  [[ $1 == *" "* ]] && rest=${1#* }
}

# apply_edit DIRECTIVE ARGUMENTS: one edit of the case to the working copy.
apply_edit() {
  local field rest file number text
  split_field "$2"
  file=$field
  split_field "$rest"
  number=$field
  text=$rest
  case $1 in
    write)
      split_field "$2"
      decode "$rest"
      inside_fixture "$file"
      mkdir -p "$(dirname "$work/$file")"
      printf '%s' "$decoded" >"$work/$file"
      return
      ;;
    fifo)
      inside_fixture "$file"
      rm -f "$work/$file"
      mkfifo "$work/$file"
      fifos+=("$work/$file")
      return
      ;;
    no-newline)
      load_lines "$file"
      final_newline=0
      ;;
    edit)
      load_lines "$file"
      line_number "$number" 1 0
      text_lines "$text"
      lines=("${lines[@]:0:number-1}" "${new_lines[@]}" "${lines[@]:number}")
      ;;
    insert)
      load_lines "$file"
      line_number "$number" 1 1
      text_lines "$text"
      lines=("${lines[@]:0:number-1}" "${new_lines[@]}" "${lines[@]:number-1}")
      ;;
    delete)
      load_lines "$file"
      line_number "$number" 1 0
      lines=("${lines[@]:0:number-1}" "${lines[@]:number}")
      ;;
    truncate)
      load_lines "$file"
      line_number "$number" 0 0
      lines=("${lines[@]:0:number}")
      ;;
  esac
  save_lines
}

# Reads the block of the case: applies its edits and sets the expectations.
read_case() {
  local line directive argument field rest in_case=0 found=0
  report= report_given=0 expected_status=1 run_line= where=both after=$'\n\n' console_lines=() console_given=0
  stderr_lines=() log_lines=() log_given=0
  directive_line=0
  while IFS= read -r line || [ -n "$line" ]; do
    directive_line=$((directive_line + 1))
    [[ $line == \#* ]] && continue
    if [ -z "$line" ]; then
      in_case=0
      continue
    fi
    split_field "$line"
    directive=$field argument=$rest
    if [ "$directive" = case ]; then
      [[ $argument =~ ^[a-z0-9_]+$ ]] || bad_table "case name '$argument' is not [a-z0-9_]+"
      in_case=0
      [ "$argument" = "$case_name" ] && in_case=1 found=1
      continue
    fi
    [ "$in_case" -eq 1 ] || continue
    case $directive in
      edit | insert | delete | truncate | write | no-newline | fifo) apply_edit "$directive" "$argument" ;;
      report)
        decode "$argument"
        report=$decoded report_given=1
        ;;
      status)
        [[ $argument =~ ^[0-9]+$ ]] || bad_table "status '$argument' is not a number"
        expected_status=$argument
        ;;
      run) run_line=$argument ;;
      console-only | log-only) where=${directive%-only} ;;
      empty-log) where=empty-log ;;
      after-report)
        decode "$argument"
        after=$decoded
        ;;
      console)
        decode "$argument"
        console_lines+=("$decoded")
        console_given=1
        ;;
      stderr)
        decode "$argument"
        stderr_lines+=("$decoded")
        ;;
      log)
        decode "$argument"
        log_lines+=("$decoded")
        log_given=1
        ;;
      *) bad_table "unknown directive '$directive'" ;;
    esac
  done <"$table/cases"
  directive_line=
  [ "$found" -eq 1 ] || bad_table "no case '$case_name'"
  [ "$report_given" -eq 1 ] || bad_table "case '$case_name' expects no report"
}

# expect_console: the console as the case expects it.
expect_console() {
  local report_end=$scratch/expected-report-end actual_end=$scratch/actual-report-end
  printf '\n%s%s' "$report" "$after" >"$report_end"
  if [ "$console_given" -eq 1 ]; then
    {
      printf '%s' "${console_lines[0]}"
      # (printf repeats its format for each argument, and prints it once without any)
      [ ${#console_lines[@]} -lt 2 ] || printf '\n%s' "${console_lines[@]:1}"
      [ "$where" = log ] || cat "$report_end"
    } >"$scratch/expected-console"
    compare console "$scratch/expected-console" "$scratch/stdout"
  elif [ "$where" = log ]; then
    if grep -qF -- "$report" "$scratch/stdout"; then
      fail "the report is on the console, expected in Error.log only"
      cat -A "$scratch/stdout"
    fi
  else
    tail -c "$(stat -c %s "$report_end")" "$scratch/stdout" >"$actual_end"
    if ! cmp -s "$report_end" "$actual_end"; then
      fail "the console does not end with the report"
      show_diff "$report_end" <(tail -n 5 "$scratch/stdout")
    fi
  fi
}

start_scratch respdb-bad-input
copy_work "$table" command cases
copy_fixtures "$table/command"
fifos=()
[ -z "$case_name" ] || read_case

use_backend "$scratch/respdb.db"
fresh_database
read_runs "$table/command"
run_preparations
if ! "$rows_tool" --dump "$RESPDB_CONNECT" >"$scratch/prepared.dump"; then
  fail "cannot read the prepared database"
  exit 1
fi
under_test=${run_line:-${runs[-1]}}
# The writers that end a wait on a FIFO of the case (see fifo above).
fifo_writers=()
for fifo in "${fifos[@]}"; do
  { sleep 20 && : >"$fifo"; } </dev/null >/dev/null 2>&1 &
  fifo_writers+=($!)
done
run_command "$under_test"
[ ${#fifo_writers[@]} -eq 0 ] || kill "${fifo_writers[@]}" 2>/dev/null
echo "[$backend] $label: $under_test -> exit status $run_status"

if [ -z "$case_name" ]; then
  if [ "$run_status" -ne 0 ]; then
    fail "the untouched fixture exits with $run_status, expected 0"
    cat "$scratch/stdout"
  fi
  expect_no_stderr
else
  if [ "$run_status" != "$expected_status" ]; then
    fail "exit status $run_status, expected $expected_status"
  fi
  if [ "$log_given" -eq 1 ]; then
    printf '%s\n' "${log_lines[@]}" >"$scratch/expected-log"
  elif [ "$where" = console ]; then
    rm -f "$scratch/expected-log"
  elif [ "$where" = empty-log ]; then
    : >"$scratch/expected-log"
  else
    printf '\n%s%s' "$report" "$after" >"$scratch/expected-log"
  fi
  expect_file Error.log "$scratch/expected-log" "$run_dir/Error.log"
  expect_console
  if [ ${#stderr_lines[@]} -eq 0 ]; then
    expect_no_stderr
  else
    printf '%s\n' "${stderr_lines[@]}" >"$scratch/expected-stderr"
    compare "standard error" "$scratch/expected-stderr" "$scratch/stderr"
  fi
  if ! "$rows_tool" --dump "$RESPDB_CONNECT" >"$scratch/after.dump"; then
    fail "cannot read the database after the run"
  elif ! cmp -s "$scratch/prepared.dump" "$scratch/after.dump"; then
    fail "the database differs from what the preparation left"
    diff -u --label "after the preparation" --label "after the run" "$scratch/prepared.dump" "$scratch/after.dump"
  fi
fi

finish
