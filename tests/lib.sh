# Setup shared by the test runners (tests/e2e/run_scenario.sh,
# tests/e2e/run_bad_input.sh, tests/faults/run_fault.sh, the run.sh of
# example, replace, respbuild and respserve, respserve/view.sh); sourced, not
# run.
#
# The runner sources it by its own folder, calls
#   runner_arguments USAGE "$@"
#                          its arguments checked against USAGE (the words
#                          after the runner's name in its usage line, a
#                          [WORD] optional): on a wrong count the usage line
#                          on standard error and exit 2. Sets bin (the first
#                          argument, BIN_DIR, as an absolute path), here (the
#                          runner's folder) and repo (the repository)
# sets `backend` (sqlite or postgresql) and `label` (the name its messages
# carry), then calls, in this order:
#   start_scratch PREFIX   a scratch directory ($scratch), removed when the
#                          runner exits unless a check failed and
#                          RESPDB_E2E_KEEP=1; the programs' environment
#   copy_work DIR NAME...  (the e2e runners) the runs' working directory
#   copy_fixtures COMMAND_FILE
#                          (the e2e runners) the shared fixtures it names, each
#                          into its folder of $work
#   use_backend SQLITE_FILE
#                          RESPDB_CONNECT for the backend: the SQLite database
#                          file given, or the database of the test server named
#                          by RESPDB_TEST_PG_CONNECT (password in
#                          RESPDB_TEST_PG_PASSWORD); without that server the
#                          runner is skipped (exit 77)
#   fresh_database         an empty database with the schema (respdb-init from
#                          $bin)
# fail MESSAGE counts a failed check ($failures) and says so; finish ends the
# runner with its verdict. need_stationxml_tools finds the FDSN schema ($xsd)
# (without it the runner is skipped, exit 77) and xmllint, and check_stationxml FILE WHAT validates a document written by
# respbuild.

export LC_ALL=C
failures=0
fixtures_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e/fixtures

runner_arguments() {
  local usage=$1 words word least=0 most=0
  shift
  read -ra words <<<"$usage"
  for word in "${words[@]}"; do
    most=$((most + 1))
    [[ $word == \[* ]] || least=$((least + 1))
  done
  if [ $# -lt "$least" ] || [ $# -gt "$most" ]; then
    echo "usage: $0 $usage" >&2
    exit 2
  fi
  bin=$(cd "$1" && pwd)
  here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
}

fail() {
  echo "FAIL [$backend] $label: $*"
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "PASS [$backend] $label"
    exit 0
  fi
  exit 1
}

need_stationxml_tools() {
  xsd=$repo/../shared/fdsn-station-1.2.xsd
  # The schema is not part of the repository: where it is not at hand, the
  # test cannot judge a document and is skipped, saying why.
  if [ ! -f "$xsd" ]; then
    echo "SKIPPED: no FDSN StationXML schema at $xsd (it is not part of the repository)"
    exit 77
  fi
  command -v xmllint >/dev/null || { echo "xmllint is missing (Debian package libxml2-utils)"; exit 1; }
}

# A StationXML document must validate against the FDSN schema, and the
# evaluator written apart from respbuild must find in it the sensitivities
# that it states.
check_stationxml() {
  local file=$1 what=$2
  if ! xmllint --noout --schema "$xsd" "$file" 2>"$scratch/xmllint.out"; then
    fail "$what does not validate:"
    cat "$scratch/xmllint.out"
  fi
  if ! python3 "$repo/tests/respbuild/evaluate.py" "$file" >"$scratch/evaluate.out" 2>&1; then
    fail "$what: the independent evaluation disagrees:"
    cat "$scratch/evaluate.out"
  fi
}

remove_scratch() {
  if [ "$failures" -gt 0 ] && [ -n "${RESPDB_E2E_KEEP:-}" ]; then
    echo "kept for inspection: $scratch"
  else
    rm -rf "$scratch"
  fi
}

start_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap remove_scratch EXIT
  # The programs see only the settings the test gives them.
  unset RESPDB_CONNECT RESPDB_USER RESPDB_PASSWORD RESPDB_CONFIG RESPDB_COEFF_DIR RESPDB_GENERATOR_TIMEOUT
  export HOME=$scratch/home
  mkdir -p "$HOME"
  # Sanitizer reports must not pass for an expected exit status of 1.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=86}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-exitcode=86:print_stacktrace=1}
}

# copy_work DIR NAME...: the working directory of the runs ($work), a copy of
# DIR without the files NAME... that describe the test. A relative symbolic
# link is followed, so that a test can load an example file itself; an absolute
# one stays a link (a test may name a special file).
copy_work() {
  local dir=$1 entry
  shift
  work=$scratch/work
  mkdir -p "$work"
  for entry in "$dir"/* "$dir"/.[!.]*; do
    [ -e "$entry" ] || continue
    [[ " $* " == *" $(basename "$entry") "* ]] && continue
    if [ -L "$entry" ] && [[ $(readlink "$entry") != /* ]]; then
      cp -RL "$entry" "$work/"
    else
      cp -R "$entry" "$work/"
    fi
  done
}

# copy_fixtures COMMAND_FILE: the shared fixtures that the command file's
# "fixture NAME [SUBFOLDER]" lines name, each the folder tests/e2e/fixtures/NAME,
# copied into $work (or its SUBFOLDER) beside the test's own files, subfolders
# and all. A file that the test or an earlier fixture already put there is a
# fault of the test: a shared fixture is used as it is, or not at all.
copy_fixtures() {
  local line name subfolder extra folder file placed
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*fixture[[:space:]] ]] || continue
    read -r _ name subfolder extra <<<"$line"
    subfolder=${subfolder:-.}
    folder=$fixtures_dir/$name
    if [[ ! $name =~ ^[a-z0-9_]+$ ]] || [ ! -d "$folder" ]; then
      fail "no shared fixture '$name' in $fixtures_dir"
      exit 1
    fi
    if [ -n "$extra" ] || [[ ! $subfolder =~ ^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*$ && $subfolder != . ]]; then
      fail "'$line' is not: fixture NAME [SUBFOLDER] (SUBFOLDER a folder of the working directory)"
      exit 1
    fi
    while IFS= read -r file; do
      placed=$file
      [ "$subfolder" = . ] || placed=$subfolder/$file
      if [ -e "$work/$placed" ]; then
        fail "$placed is already in the working directory when the shared fixture $name is copied"
        exit 1
      fi
      mkdir -p "$(dirname "$work/$placed")"
      cp "$folder/$file" "$work/$placed"
    done < <(cd "$folder" && find . -type f -printf '%P\n' | sort)
  done <"$1"
}

use_backend() {
  case $backend in
    sqlite)
      export RESPDB_CONNECT=sqlite:$1
      ;;
    postgresql)
      if [ -z "${RESPDB_TEST_PG_CONNECT:-}" ]; then
        echo "SKIP [$backend] $label: RESPDB_TEST_PG_CONNECT is not set"
        exit 77
      fi
      export RESPDB_CONNECT=$RESPDB_TEST_PG_CONNECT
      export RESPDB_PASSWORD=${RESPDB_TEST_PG_PASSWORD:-}
      ;;
    *)
      echo "unknown backend: $backend" >&2
      exit 2
      ;;
  esac
}

fresh_database() {
  # respdb-init keeps an SQLite file that is there: it goes first.
  [ "$backend" = sqlite ] && rm -f "${RESPDB_CONNECT#sqlite:}" "${RESPDB_CONNECT#sqlite:}-wal" "${RESPDB_CONNECT#sqlite:}-shm"
  if [ "$backend" = postgresql ]; then
    # One database serves every test in turn (ctest's RESOURCE_LOCK respdb_pg
    # keeps them apart): everything the previous one created goes first. The
    # programs log in as their default user, vadrodba, and so does psql here.
    if ! PGPASSWORD=$RESPDB_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -U vadrodba -d "$RESPDB_CONNECT" \
      -c 'DROP OWNED BY CURRENT_USER' >"$scratch/psql.out" 2>&1; then
      fail "cannot empty the test database"
      cat "$scratch/psql.out"
      exit 1
    fi
  fi
  if ! "$bin/respdb-init" >"$scratch/init.out" 2>&1; then
    fail "respdb-init failed"
    cat "$scratch/init.out"
    exit 1
  fi
}

# The runs of a command file (the format is described in
# tests/e2e/run_scenario.sh): read_runs FILE sets `runs`, one command line
# each (its "fixture" lines are copy_fixtures'); run_command LINE runs one in its folder of $work (a "sql" line with
# $rows_tool), its output in
# $scratch/stdout and $scratch/stderr, and sets run_dir and run_status;
# run_preparations runs all but the last line, each of which must exit 0.
read_runs() {
  runs=()
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*(#|$) || $line =~ ^[[:space:]]*fixture[[:space:]] ]] && continue
    runs+=("$line")
  done <"$1"
  if [ ${#runs[@]} -eq 0 ]; then
    fail "the command file names no program"
    exit 1
  fi
}

run_command() {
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
  # Programs outside the suite that a program starts (respbuild) are
  # stand-ins in the bin/ folder of the test, found first on the PATH; the
  # suite's own programs come next, for the stand-ins to run.
  (cd "$run_dir" && PATH=$work/bin:$bin:$PATH env "${assignments[@]}" "$bin/$program" "${words[@]:1}") \
    </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
  run_status=$?
}

run_preparations() {
  local i
  for ((i = 0; i < ${#runs[@]} - 1; ++i)); do
    run_command "${runs[i]}"
    if [ "$run_status" -ne 0 ]; then
      fail "preparation '${runs[i]}' exited with $run_status"
      cat "$scratch/stdout" "$scratch/stderr"
      exit 1
    fi
  done
}

# Shows a difference of exact bytes: tabs as ^I, line ends as $, a missing
# final newline as a line without $.
show_diff() {
  local expected=$1 actual=$2
  diff -u --label "expected $(basename "$expected")" --label "actual" <(cat -A "$expected") <(cat -A "$actual")
}

# compare WHAT EXPECTED_FILE ACTUAL_FILE
compare() {
  if ! cmp -s "$2" "$3"; then
    fail "$1 differs"
    show_diff "$2" "$3"
  fi
}

# expect_file WHAT EXPECTED_FILE ACTUAL_FILE: the file as expected, or absent
# when the expected one is.
expect_file() {
  if [ -f "$2" ]; then
    if [ -f "$3" ]; then
      compare "$1" "$2" "$3"
    else
      fail "no $1 was written"
    fi
  elif [ -e "$3" ]; then
    fail "an $1 was written, none expected:"
    cat -A "$3"
  fi
}

# No output on standard error.
expect_no_stderr() {
  if [ -s "$scratch/stderr" ]; then
    fail "unexpected output on standard error:"
    cat "$scratch/stderr"
  fi
}
