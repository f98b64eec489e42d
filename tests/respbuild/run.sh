#!/usr/bin/env bash
# End-to-end cases of respbuild on one backend: the example network and the
# check fixtures are loaded, then every case of `cases` runs in a fresh
# directory. Every document a case writes is validated against the FDSN
# schema, and its sensitivities are recomputed by evaluate.py; seisplotjs
# reads them where npm can install it. The database must be unchanged at the
# end.
#
#   run.sh BIN_DIR ROWS_TOOL sqlite|postgresql   (ROWS_TOOL: e2e_rows)
#
# The cases file: blocks separated by blank lines, '#' comments.
#   case NAME             starts a case
#   env VAR=value         a setting for the run
#   before FILE TEXT      a file that stands in the directory before the run
#   setup COMMAND         a shell command run in the directory before the run
#   after COMMAND         a shell command run in the directory afterwards,
#                         which must succeed
#   program NAME          the program run (default respbuild), found on the
#                         PATH with the suite's programs first
#   run ARGUMENTS …       the program's arguments (split at blanks)
#   status N              the exit status expected
#   err LINE              the next line expected on standard error (all of them, in order)
#   files NAME …          the files the directory holds afterwards, exactly
#   keep FILE TEXT        FILE still holds TEXT afterwards
#   contains FILE TEXT    FILE holds a line with TEXT
#   lacks FILE TEXT       FILE holds no line with TEXT
#   signal NAME           the run is sent signal NAME (TERM, HUP, INT) while
#                         its document is unfinished: its standard error is a
#                         pipe kept full, so that it stops at its first line
#                         there (err lines are not examined)
#   stdout-document       standard output is a document
#   stdout-any            standard output is not examined
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR ROWS_TOOL sqlite|postgresql" "$@"
rows_tool=$2
backend=$3
label=respbuild
need_stationxml_tools

start_scratch respbuild-e2e
use_backend "$scratch/respdb.db"
fresh_database
mkdir -p "$scratch/documents"
sql() { "$rows_tool" --sql "$RESPDB_CONNECT" "$1" >"$scratch/sql.out" 2>&1 || { cat "$scratch/sql.out"; return 1; }; }
dump() { "$rows_tool" --dump "$RESPDB_CONNECT"; }

# The example hardware and filter sequences, then the stations and filter
# sequences of the tests, the clones and the check fixtures.
mkdir -p "$scratch/load"
cp "$repo"/examples/*.tbl "$scratch/load/"
for program in curveload probeload condload recload stageload; do
  (cd "$scratch/load" && RESPDB_COEFF_DIR=$repo/examples/coeff "$bin/$program" >/dev/null) ||
    { fail "$program on examples/"; exit 1; }
done
sql "$here/network.sql" || { fail "network.sql"; exit 1; }
# Every copy has hardware of its own, as a real station has: the example's
# sensors, filter-amplifiers and dataloggers loaded again with the copy's
# name after their serial numbers.
for clone in SNS:2 SGN:2 HPO:2 A0Z:2 UNT:2 DEC:2 FSY:2 FNM:2 OVL:2 EQD:1 CHN:2 FLG:2 ESC:2 RNG:2 LHS:2 LHD:2 \
  POL:1 PZB:1 BSL:2 TYP:2 PLS:2 EPO:2 SHA:2 SHB:2 -DS:2 RT0:2; do
  sta=${clone%:*}
  mkdir -p "$scratch/load-$sta"
  for table in sensor filamp datlog; do
    awk -v suffix="-$sta" '$1 == "SENSOR" || $1 == "PREAMP" || $1 == "DATLOG" { $3 = $3 suffix } { print }' \
      "$repo/examples/$table.tbl" >"$scratch/load-$sta/$table.tbl"
  done
  for program in probeload condload recload; do
    (cd "$scratch/load-$sta" && "$bin/$program" >/dev/null) || { fail "$program for $sta"; exit 1; }
  done
  ondate='2012/07/18 10:30:00'
  [ "${clone#*:}" = 1 ] && ondate='2004/05/31 00:00:00'
  sed -e "s|@STA@|$sta|g" -e "s|@ONDATE@|$ondate|g" "$here/clone.sql" >"$scratch/clone.sql"
  sql "$scratch/clone.sql" || { fail "clone $clone"; exit 1; }
done
sql "$here/checks.sql" || { fail "checks.sql"; exit 1; }
dump >"$scratch/before.dump"

# Validates one document and recomputes its sensitivities, and the curves
# that stand beside it.
document_count=0
check_document() {
  local file=$1 curves=${1%.xml}.curves.json
  check_stationxml "$file" "$2"
  if [ -f "$curves" ] && ! python3 "$here/evaluate.py" --curves "$file" "$curves" >"$scratch/curves.out" 2>&1; then
    fail "$2: the curves disagree with the independent evaluation:"
    cat "$scratch/curves.out"
  fi
  document_count=$((document_count + 1))
  cp "$file" "$scratch/documents/$document_count.xml"
}

# Runs the case's program (args, envs) in DIR with its standard error on a
# full pipe, sends it SIGNAL once a file stands in DIR (its temporary
# document) and prints its exit status. The program starts with the signal's
# default action, as a background job would not for SIGINT.
run_signalled() {
  local dir=$1 signal=$2 fifo=$scratch/stderr.fifo hold pid status=0 tries=0
  rm -f "$fifo" && mkfifo "$fifo"
  exec {hold}<>"$fifo"
  python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 1):
    try:
        while True:
            os.write(fd, b"x" * size)
    except BlockingIOError:
        pass
' "$fifo"
  (cd "$dir" && PATH=$bin:$PATH exec env --default-signal="$signal" "${envs[@]}" "$bin/$program" "${args[@]}") \
    </dev/null >"$scratch/stdout" 2>&"$hold" &
  pid=$!
  while [ -z "$(ls -A "$dir")" ] && [ $tries -lt 1200 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.05
    tries=$((tries + 1))
  done
  kill -s "$signal" $pid 2>/dev/null
  wait $pid || status=$?
  exec {hold}>&-
  echo "$status"
}

run_case() {
  local name=$1 block=$2 dir=$scratch/case-$1 args=() envs=() expected_status=0 line word
  local expected_err=$scratch/expected.err stdout_document=no expected_files=- keeps=() contains=() lacks=() afters=() signal= program=respbuild
  rm -rf "$dir" && mkdir -p "$dir"
  : >"$expected_err"
  while IFS= read -r line; do
    word=${line%% *}
    local rest=${line#"$word"}
    rest=${rest# }
    case $word in
      case) ;;
      env) envs+=("$rest") ;;
      before) printf '%s\n' "${rest#* }" >"$dir/${rest%% *}" ;;
      setup) (cd "$dir" && bash -c "$rest") >"$scratch/setup.out" 2>&1 </dev/null ||
        { fail "$name: setup failed: $rest"; cat "$scratch/setup.out"; } ;;
      after) afters+=("$rest") ;;
      run) read -ra args <<<"$rest" ;;
      status) expected_status=$rest ;;
      err) printf '%s\n' "$rest" >>"$expected_err" ;;
      files) expected_files=$rest ;;
      keep) keeps+=("$rest") ;;
      contains) contains+=("$rest") ;;
      lacks) lacks+=("$rest") ;;
      stdout-document) stdout_document=yes ;;
      stdout-any) stdout_document=any ;;
      program) program=$rest ;;
      signal) signal=$rest ;;
      *) fail "$name: unknown line: $line" ;;
    esac
  done <<<"$block"

  local status=0
  if [ -n "$signal" ]; then
    status=$(run_signalled "$dir" "$signal")
  else
    (cd "$dir" && PATH=$bin:$PATH env "${envs[@]}" "$bin/$program" "${args[@]}") </dev/null >"$scratch/stdout" 2>"$scratch/stderr" ||
      status=$?
  fi
  [ "$status" = "$expected_status" ] || fail "$name: exit status $status, expected $expected_status"
  if [ -z "$signal" ] && ! cmp -s "$expected_err" "$scratch/stderr"; then
    fail "$name: standard error differs"
    diff -u --label expected --label actual "$expected_err" "$scratch/stderr"
  fi
  if [ "$stdout_document" = yes ]; then
    check_document "$scratch/stdout" "$name (standard output)"
  elif [ "$stdout_document" = no ] && [ -s "$scratch/stdout" ]; then
    fail "$name: unexpected standard output"
  fi
  if [ "$expected_files" != - ]; then
    local actual
    actual=$(cd "$dir" && ls -A | tr '\n' ' ' | sed 's/ $//')
    [ "$actual" = "$expected_files" ] || fail "$name: the directory holds '$actual', expected '$expected_files'"
  fi
  local keep
  for keep in "${keeps[@]}"; do
    [ "$(cat "$dir/${keep%% *}")" = "${keep#* }" ] || fail "$name: ${keep%% *} was changed"
  done
  for keep in "${contains[@]}"; do
    grep -qF -- "${keep#* }" "$dir/${keep%% *}" 2>/dev/null || fail "$name: ${keep%% *} does not hold ${keep#* }"
  done
  for keep in "${afters[@]}"; do
    (cd "$dir" && bash -c "$keep") >"$scratch/after.out" 2>&1 </dev/null ||
      { fail "$name: does not hold: $keep"; cat "$scratch/after.out"; }
  done
  for keep in "${lacks[@]}"; do
    ! grep -qF -- "${keep#* }" "$dir/${keep%% *}" 2>/dev/null || fail "$name: ${keep%% *} holds ${keep#* }"
  done
  local file
  for file in "$dir"/*.xml; do
    [ -f "$file" ] || continue
    local before=no
    for keep in "${keeps[@]}"; do [ "${keep%% *}" = "$(basename "$file")" ] && before=yes; done
    [ $before = yes ] || check_document "$file" "$name: $(basename "$file")"
  done
  echo "[$backend] $name: $program ${args[*]} -> $status"
}

block=""
while IFS= read -r line || [ -n "$line" ]; do
  [[ $line =~ ^# ]] && continue
  if [ -z "$line" ]; then
    [ -n "$block" ] && run_case "$(sed -n '1s/^case //p' <<<"$block")" "$block"
    block=""
  else
    block+=${block:+$'\n'}$line
  fi
done <"$here/cases"
[ -n "$block" ] && run_case "$(sed -n '1s/^case //p' <<<"$block")" "$block"

dump >"$scratch/after.dump"
cmp -s "$scratch/before.dump" "$scratch/after.dump" || fail "the database changed during the runs"

# seisplotjs, an independent reader, parses every document without a
# polynomial.
if [ -n "${RESPDB_SEISPLOTJS:-}" ] || command -v npm >/dev/null; then
  if ! bash "$here/seisplotjs.sh" "$scratch/documents" >"$scratch/seisplotjs.out" 2>&1; then
    fail "seisplotjs:"
    cat "$scratch/seisplotjs.out"
  else
    tail -1 "$scratch/seisplotjs.out"
  fi
fi

echo "[$backend] $document_count documents validated"
if [ "$failures" -eq 0 ]; then
  echo "PASS [$backend] respbuild"
  exit 0
fi
exit 1
