#!/usr/bin/env bash
# Runs one concurrency or fault case of the loaders against a fresh database.
#
#   run_fault.sh BIN_DIR sqlite|postgresql CASE
#
# BIN_DIR holds the programs (recload, respdb-init). On postgresql the case runs
# in the database of the test server named by RESPDB_TEST_PG_CONNECT (password
# in RESPDB_TEST_PG_PASSWORD), which it empties first, as the scenarios do;
# without that variable it is skipped (exit 77).
#
# Cases:
#   concurrent_loaders  two recload runs started at the same time in two
#                       working directories: both exit 0 and every row of both
#                       is stored, with distinct identifiers and each board and
#                       module under its own datalogger (on SQLite the second
#                       run waits for the first).
#   concurrent_replace  two recload --replace runs started at the same time,
#                       each replacing the same stored datalogger with a
#                       version of its own: both exit 0, and the datalogger
#                       stored is one of the two versions whole, never a
#                       mixture of their boards and modules. The same for
#                       probeload (a sensor, its components and their stages),
#                       condload (a filter-amplifier, its channels and their
#                       stages), stageload (a filter sequence, its filters,
#                       stages and gain, and its FIR filter, each run with a
#                       coefficient file of its own) and two siteload --replace
#                       runs over the same 20 stored station epochs.
#   killed_loader       a recload run killed with SIGKILL in the middle of a
#                       large file, once it has demonstrably inserted part of
#                       it: nothing of it is in the database, and a run that
#                       loads the same dataloggers next exits 0.
#   refused_writes      a database that refuses writes: on SQLite a database
#                       file or directory the loader may not write, on
#                       PostgreSQL a server connection ended from another
#                       session in the middle of a run. The SQL error report is
#                       on the console and in Error.log, the exit status is 1
#                       and nothing of the run is in the database.
#   parent_refused_before_draw
#                       PostgreSQL: a datalogger's and a sensor component's
#                       insert fail while drawing their identifier, before a
#                       value is drawn (the sequence is at its maximum): their
#                       boards, modules and stages are refused, never stored
#                       under the record before. (SQLite draws sequence values
#                       in the client before a statement runs.)
#   concurrent_fir      two stageload runs at once, each bringing the same new
#                       FIR filter with a long coefficient file, both past its
#                       look-up before either commits, in several rounds: both
#                       exit 0, the filter is stored once with all its
#                       coefficients, both stages refer to it, and no FIR stage
#                       names a filter that is not stored. On SQLite the
#                       second run waits for the first.
#   concurrent_units    two, then eight probeload runs at once, each creating
#                       the same new unit: every run exits 0 and the name is
#                       stored once. On SQLite the runs take turns, and each
#                       run that waits says so once on the console.
#   missing_schema      a database where respdb-init never ran: every loader
#                       stops at connect with one message naming the database,
#                       exit status 1; respdb-init then creates the schema.
#   password_hidden     PostgreSQL: a password in a key=value alias or in a
#                       service entry never shows, on the console or in
#                       Error.log.
#   lddate_per_statement
#                       rows stored a while apart carry different lddate
#                       values: the time of their statement, not the run's
#                       start.
#   database_replaced   SQLite: the database file deleted, or replaced by
#                       another one, while a run loads: the run commits into
#                       neither, says so and exits 1.
#   kill_campaign       recload killed with SIGKILL again and again while it
#                       connects, loads and commits a large file: after each
#                       kill the database holds all of the run or nothing of
#                       it, no session, lock or transaction is left behind,
#                       and the next run succeeds (tests/faults/kill_campaign.sh;
#                       RESPDB_FAULT_KILLS kills, default 4).
#   storage_full        SQLite: a file-size limit that the run's writes meet,
#                       at the commit and in the middle of the inserts: one
#                       report, exit status 1, the database as it was.
#   server_faults       PostgreSQL, on a private server: the server stopped
#                       fast and restarted, or the loader's backend killed,
#                       in the middle of a run: one report, exit status 1,
#                       nothing stored; a server that is not up: the connect
#                       fails at once and says so; one that takes the
#                       connection and never answers: the connect gives up
#                       after its timeout and says so.
#   eight_loaders       eight recload runs at once, on distinct data (all exit
#                       0, all stored) and on colliding data, each file loaded
#                       by two runs (one exits 0, the other 3 with every
#                       record refused; nothing lost or stored twice).
#
# The large table files are written at run time. RESPDB_E2E_KEEP=1 keeps the
# scratch directory when the case fails.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR sqlite|postgresql CASE" "$@"
backend=$2
case_name=$3
label=$case_name

start_scratch respdb-fault
# The loaders this script started on a pipe, and the processes feeding them.
started=()
cleanup() {
  local pid
  # A loader that a failed check left behind goes with the scratch directory.
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done
  remove_scratch
}
trap cleanup EXIT

# The loader sessions that a case must find on the server carry this name.
victim=respdb_fault_victim

mkdir -p "$scratch/db"
database=$scratch/db/respdb.db
use_backend "$database"
pg_connect=$RESPDB_CONNECT

# query SQL: the rows, values separated by '|'.
query() {
  if [ "$backend" = sqlite ]; then
    sqlite3 -batch -noheader "$database" "$1"
  else
    PGPASSWORD=$RESPDB_PASSWORD psql -X -A -t -q -v ON_ERROR_STOP=1 -U vadrodba -d "$pg_connect" -c "$1"
  fi
}

# expect_rows WHAT SQL EXPECTED
expect_rows() {
  local actual
  actual=$(query "$2" 2>&1)
  if [ "$actual" != "$3" ]; then
    fail "$1: expected"
    printf '%s\n' "$3" | sed 's/^/    /'
    echo "  found"
    printf '%s\n' "$actual" | sed 's/^/    /'
  fi
}

# datlog_of PREFIX DATALOGGERS BOARDS MODULES [BASE]: a datlog.tbl whose
# dataloggers are PREFIX<nnn>, each with BOARDS boards (at most 9) of MODULES
# modules (at most 99). A module's sensitivity spells its datalogger (BASE +
# nnn), board and module, so that a query can tell whether each row hangs
# under the right parent.
datlog_of() {
  awk -v p="$1" -v n="$2" -v nb="$3" -v nm="$4" -v base="${5:-0}" 'BEGIN {
    for (d = 1; d <= n; d++) {
      printf "DATLOG Q330 %s%03d 1.0 2005.001.0000 2599.365.2359 %d\n", p, d, nb
      for (b = 1; b <= nb; b++) {
        printf "BOARD %d %s%03d-%d %d\n", b, p, d, b, nm
        for (m = 1; m <= nm; m++) printf "MODULE %d %d\n", m, ((base + d) * 10 + b) * 100 + m
      }
    }
  }'
}

# datlog GROUP DATALOGGERS BOARDS MODULES: dataloggers L<GROUP><nnn>.
datlog() {
  datlog_of "L$1" "$2" "$3" "$4" "$(($1 * 1000))"
}

# Boards and modules that do not belong to the datalogger they hang under.
misplaced_sql="select
  (select count(*) from Datalogger d join Datalogger_Board b on b.data_id = d.data_id
    where b.serial_nb <> d.serial_nb || '-' || b.board_nb) +
  (select count(*) from Datalogger d join Datalogger_Module m on m.data_id = d.data_id
    where m.sensitivity <> (cast(substr(d.serial_nb, 2) as integer) * 10 + m.board_nb) * 100 + m.module_nb)"

# load DIR: runs recload in DIR (its datlog.tbl is there); sets status.
load() {
  (cd "$1" && exec "$bin/recload") </dev/null >"$1/stdout" 2>"$1/stderr"
  status=$?
}

# The dataloggers every case starts from; they must come through unchanged.
prepare() {
  mkdir -p "$scratch/prep"
  datlog 0 1 1 2 >"$scratch/prep/datlog.tbl"
  load "$scratch/prep"
  if [ "$status" -ne 0 ]; then
    fail "the preparation run exited with $status"
    cat "$scratch/prep/stdout" "$scratch/prep/stderr"
    exit 1
  fi
}

expect_only_prepared() {
  expect_rows "$1" "select serial_nb, nb_board from Datalogger order by serial_nb" "L0001|1"
  expect_rows "$1: modules" "select count(*) from Datalogger_Board union all select count(*) from Datalogger_Module" \
    "1
2"
}

# A run that loads the first dataloggers of the large file again must find
# nothing of the killed run in its way, neither rows nor locks.
expect_next_run_succeeds() {
  mkdir -p "$scratch/next"
  datlog 3 3 2 5 >"$scratch/next/datlog.tbl"
  load "$scratch/next"
  if [ "$status" -ne 0 ]; then
    fail "the next run exited with $status"
    cat "$scratch/next/stdout" "$scratch/next/stderr"
  fi
  expect_rows "after the next run" "select serial_nb, nb_board from Datalogger order by serial_nb" "L0001|1
L3001|2
L3002|2
L3003|2"
  expect_rows "after the next run: misplaced rows" "$misplaced_sql" 0
}

# start_fed_loader DIR LINES [PROGRAM TABLE [WORD]]: starts PROGRAM (recload)
# in DIR, with WORD on its command line if given, on a TABLE (datlog.tbl)
# that is a pipe. The first LINES lines of DIR.tbl go through it at once, the
# rest only after release_feed DIR: until then the run cannot reach the end
# of its file. Sets loader. Only the feeding process holds the pipe open, so
# that each run sees the end of its file as soon as its own feed is done.
start_fed_loader() {
  local dir=$1 lines=$2 program=${3:-recload} table=${4:-datlog.tbl} words=("${@:5}")
  mkfifo "$dir/$table"
  (cd "$dir" && exec "$bin/$program" "${words[@]}") </dev/null >"$dir/stdout" 2>"$dir/stderr" &
  loader=$!
  started+=("$loader")
  {
    head -n "$lines" "$dir.tbl"
    : >"$dir.fed"
    until [ -e "$dir.rest" ]; do sleep 0.05; done
    tail -n +"$((lines + 1))" "$dir.tbl"
  } >"$dir/$table" 2>/dev/null &
  started+=($!)
}

release_feed() {
  : >"$1.rest"
}

# wait_for_loader PROCESS: sets status.
wait_for_loader() {
  # (no job notice from the shell when the run was killed)
  { wait "$1"; } 2>/dev/null
  status=$?
}

# wait_for_output PROCESS FILE BYTES: until the loader's console output has
# grown past BYTES. Output is held until the statements before it have
# completed, so this shows that part of the file is in the database's
# transaction.
wait_for_output() {
  local waited=0
  while [ "$(stat -c %s "$2")" -lt "$3" ]; do
    if ! kill -0 "$1" 2>/dev/null; then
      fail "the loader ended before it had written $3 bytes of output"
      tail -c 1000 "$2"
      cat "$(dirname "$2")/stderr"
      exit 1
    fi
    if [ "$waited" -ge 600 ]; then
      fail "no $3 bytes of output after 60 s"
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# starved PROCESS DIR: whether the loader has read every line fed so far and
# waits for the next one.
starved() {
  [ -e "$2.fed" ] && grep -q pipe "/proc/$1/wchan" 2>/dev/null
}

# wait_until_starved PROCESS DIR
wait_until_starved() {
  local waited=0
  until starved "$1" "$2"; do
    if [ "$waited" -ge 600 ]; then
      fail "the loader did not come to wait for its next line within 60 s"
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# running PROCESS: whether the process runs (an ended child that was not yet
# waited for is a zombie, which kill -0 still finds).
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# all_at_once APPLICATION: until each of the runs `pids` (in `dirs`), started
# by start_fed_loader, has read all it was fed and waits for more, or waits
# for another run's lock: on PostgreSQL a session of APPLICATION waits for a
# lock, on SQLite the run tells that it waits on its console. Sets ready;
# false when they do not all come there within 120 s, or one of them ends.
all_at_once() {
  local tries i
  for tries in $(seq 1200); do
    ready=0
    for i in "${!pids[@]}"; do
      running "${pids[i]}" || return 1
      if starved "${pids[i]}" "${dirs[i]}"; then
        ready=$((ready + 1))
      elif [ "$backend" = sqlite ] && grep -q "waiting for it to finish" "${dirs[i]}/stdout"; then
        ready=$((ready + 1))
      fi
    done
    if [ "$backend" = postgresql ]; then
      ready=$((ready + $(query "select count(*) from pg_stat_activity
        where application_name = '$1' and wait_event_type = 'Lock'")))
    fi
    # (a run that waits for its next line may also wait for a lock)
    [ "$ready" -ge "${#pids[@]}" ] && return 0
    sleep 0.1
  done
  return 1
}

# On PostgreSQL: until the server has ended every session of the victim.
wait_for_victim_gone() {
  local i
  for i in $(seq 100); do
    [ "$(query "select count(*) from pg_stat_activity where application_name = '$victim'")" = 0 ] && return
    sleep 0.1
  done
  fail "the server still holds a session of the ended run after 10 s"
}

# The loaders started from now on connect under the victim's name (or NAME).
as_victim() {
  local name=${1:-$victim}
  case $pg_connect in
    *\?*) export RESPDB_CONNECT="$pg_connect&application_name=$name" ;;
    *) export RESPDB_CONNECT="$pg_connect?application_name=$name" ;;
  esac
}

concurrent_loaders() {
  prepare
  local group pids=()
  for group in 1 2; do
    mkdir -p "$scratch/run$group"
    datlog "$group" 40 4 20 >"$scratch/run$group.tbl"
    start_fed_loader "$scratch/run$group" 1700
    pids+=("$loader")
  done
  # Both runs are in the middle of their files at the same time: on
  # PostgreSQL both have inserted part of theirs; on SQLite one has, and the
  # other waits for its write lock.
  if [ "$backend" = postgresql ]; then
    for group in 1 2; do
      wait_for_output "${pids[group - 1]}" "$scratch/run$group/stdout" 20000
    done
  fi
  for group in 1 2; do
    release_feed "$scratch/run$group"
  done
  for group in 1 2; do
    wait_for_loader "${pids[group - 1]}"
    if [ "$status" -ne 0 ]; then
      fail "run $group exited with $status"
      grep -m 3 -A1 "ORACLE error" "$scratch/run$group/stdout"
      tail -c 300 "$scratch/run$group/stdout"
      cat "$scratch/run$group/stderr"
    fi
  done
  wait
  expect_rows "dataloggers of each run, identifiers distinct" \
    "select substr(serial_nb, 1, 2), count(*), count(distinct data_id) from Datalogger group by substr(serial_nb, 1, 2) order by 1" \
    "L0|1|1
L1|40|40
L2|40|40"
  expect_rows "identifiers distinct across the runs" "select count(*), count(distinct data_id) from Datalogger" "81|81"
  expect_rows "boards and modules" "select count(*) from Datalogger_Board union all select count(*) from Datalogger_Module" \
    "321
6402"
  expect_rows "misplaced boards and modules" "$misplaced_sql" 0
}

# record_of HEAD PART STAGE VERSION PARTS STAGES: a table file of one record:
# its line HEAD (a printf format of PARTS), then PARTS part lines PART (of the
# part's number and STAGES), each followed by STAGES stage lines STAGE (of a
# number that spells the version, the part and the stage's place:
# VERSION * 1000 + part * 100 + place).
record_of() {
  awk -v head="$1" -v part="$2" -v stage="$3" -v v="$4" -v np="$5" -v ns="$6" 'BEGIN {
    printf head "\n", np
    for (p = 1; p <= np; p++) {
      printf part "\n", p, ns
      for (s = 1; s <= ns; s++) printf stage "\n", (v * 10 + p) * 100 + s
    }
  }'
}

# sensor_of VERSION COMPONENTS POLES: a sensor.tbl of sensor S2, each pole at
# minus the number record_of spells.
sensor_of() {
  record_of "SENSOR STS S2 2005.001.0000 2599.365.2359 %d" "COMP C%d VELOCITY M/S 1500 1 %d" "CP -%d 0.0" "$@"
}

# filamp_of VERSION CHANNELS STAGES: a filamp.tbl of filter-amplifier F1 whose
# channels have low-pass stages, each corner the number record_of spells.
filamp_of() { record_of "PREAMP AMP F1 2005.001.0000 2599.365.2359 %d" "CHAN %d 1.0 1.0 %d" "LP BUTTERWORTH 2 %d 0.7" "$@"; }

# replace_at_once DIR PROGRAM [WORD …]: PROGRAM --replace started at the
# same time in DIR1 and DIR2, each holding its version's table file; each run
# must exit 0.
replace_at_once() {
  local dir=$1 version pids=()
  shift
  for version in 1 2; do
    (cd "$dir$version" && exec "$bin/$1" --replace "${@:2}") </dev/null >"$dir$version/stdout" \
      2>"$dir$version/stderr" &
    pids+=($!)
  done
  for version in 1 2; do
    wait_for_loader "${pids[version - 1]}"
    if [ "$status" -ne 0 ]; then
      fail "$1 --replace in $dir$version exited with $status"
      tail -c 600 "$dir$version/stdout"
      cat "$dir$version/stderr"
    fi
  done
}

# replaced_once DIR WHAT [RECORDS]: one of the two runs in DIR1 and DIR2
# replaced the record WHAT (its closing counts are RECORDS, by default 0 new,
# 1 replaced, 0 unchanged).
replaced_once() {
  grep -q "^ Records : ${3:-0 new, 1 replaced, 0 unchanged}" "${1}1/stdout" "${1}2/stdout" ||
    fail "no run reported the $2 replaced"
}

# filter_version DIR V FILTERS COEFFICIENTS: in DIR a filter.tbl holding the
# sequence SEQ_R with FILTERS filters, each of gain V and a stage of the FIR
# filter RRR.FIR, and its GAIN V; and in DIR/coeff the FIR filter's file of
# COEFFICIENTS coefficients V.
filter_version() {
  local dir=$1 version=$2 filters=$3 coefficients=$4 n
  mkdir -p "$dir/coeff"
  {
    echo "FIRFS SEQ_R $filters"
    for ((n = 1; n <= filters; n++)); do
      printf '%s\n' "FILTER $version 1.0 COUNTS COUNTS 3" "INPUT 200 Hz 100 0" "DELAY 0.1 0.1" "FIR RRR.FIR A 1.0"
    done
    echo "GAIN $version 1.0"
  } >"$dir/filter.tbl"
  awk -v n="$coefficients" -v v="$version" 'BEGIN { for (i = 1; i <= n; i++) printf "fir_coeff: %d\n", v }' \
    >"$dir/coeff/RRR_FIR.b41.src"
}

# stored_whole WHAT SQL VERSION…: what SQL reads of the stored WHAT is one of
# the versions whole.
stored_whole() {
  local what=$1 stored version
  stored=$(query "$2" 2>&1)
  shift 2
  for version in "$@"; do [ "$stored" = "$version" ] && return; done
  fail "the stored $what is neither version whole: $stored"
}

concurrent_replace() {
  prepare
  local version
  # L0001 as the preparation stored it, in two versions: 3 boards of 20
  # modules, or 2 boards of 30, each version's sensitivities its own.
  for version in 1 2; do
    mkdir -p "$scratch/recload$version"
    datlog_of L0 1 $((4 - version)) $((10 + 10 * version)) $((1000 * version)) >"$scratch/recload$version/datlog.tbl"
  done
  replace_at_once "$scratch/recload" recload
  replaced_once "$scratch/recload" datalogger
  stored_whole datalogger "select d.data_id, d.nb_board, (select count(*) from Datalogger_Board b where b.data_id = d.data_id),
    (select count(*) from Datalogger_Module m where m.data_id = d.data_id),
    (select cast(min(m.sensitivity) as integer) from Datalogger_Module m where m.data_id = d.data_id),
    (select cast(max(m.sensitivity) as integer) from Datalogger_Module m where m.data_id = d.data_id) from Datalogger d" \
    "1|3|3|60|1001101|1001320" "1|2|2|60|2001101|2001230"

  # The same for a sensor and a filter-amplifier, stored in a version 0 of
  # one component or channel: 3 components or channels of 20 stages, or 2 of
  # 30. Every stage row stored is one of the version kept: none is left of
  # the version replaced.
  local program table
  for program in probeload condload; do
    table=sensor
    [ "$program" = condload ] && table=filamp
    for version in 0 1 2; do
      mkdir -p "$scratch/$program$version"
      "${table}_of" "$version" $((version == 0 ? 1 : 4 - version)) $((10 + 10 * version)) \
        >"$scratch/$program$version/$table.tbl"
    done
    (cd "$scratch/${program}0" && exec "$bin/$program") </dev/null >"$scratch/${program}0/stdout" 2>&1 ||
      fail "$program's first run failed: $(tail -c 300 "$scratch/${program}0/stdout")"
    replace_at_once "$scratch/$program" "$program"
    replaced_once "$scratch/$program" "$table"
  done
  stored_whole sensor "select s.sensor_id, s.nb_component, (select count(*) from Sensor_Component c where c.sensor_id = s.sensor_id),
    (select count(*) from Response_PZ), (select cast(min(-r_value) as integer) from Response_PZ),
    (select cast(max(-r_value) as integer) from Response_PZ), (select count(*) from Response r join Sensor_Component c
      on c.seqresp_id = r.seqresp_id) from Sensor s" "1|3|3|60|1101|1320|3" "1|2|2|60|2101|2230|2"
  stored_whole filter-amplifier "select a.filamp_id, a.nb_pchannel, (select count(*) from Filamp_PChannel c where c.filamp_id = a.filamp_id),
    (select count(*) from Response_LP), (select cast(min(corner_freq) as integer) from Response_LP),
    (select cast(max(corner_freq) as integer) from Response_LP), (select count(*) from Response r join Filamp_PChannel c
      on c.seqresp_id = r.seqresp_id) from Filamp a" "1|3|3|60|1101|1320|60" "1|2|2|60|2101|2230|60"
  expect_rows "response rows of no sensor component or filter-amplifier channel" \
    "select count(*) from Response where seqresp_id not in (select seqresp_id from Sensor_Component union
      select seqresp_id from Filamp_PChannel)" 0

  # A filter sequence and its FIR filter, stored with one filter of gain 9
  # and 5 coefficients (version 0); then 2 filters and 2000 coefficients, or
  # 3 and 3000. The sequence and the filter are two records, both replaced.
  for version in 0 1 2; do
    filter_version "$scratch/stageload$version" "$version" $((version == 0 ? 1 : 1 + version)) \
      $((version == 0 ? 5 : 1000 + 1000 * version))
  done
  (cd "$scratch/stageload0" && RESPDB_COEFF_DIR=coeff exec "$bin/stageload") </dev/null >"$scratch/stageload0/stdout" 2>&1 ||
    fail "stageload's first run failed: $(tail -c 300 "$scratch/stageload0/stdout")"
  RESPDB_COEFF_DIR=coeff replace_at_once "$scratch/stageload" stageload
  replaced_once "$scratch/stageload" "filter sequence and FIR filter" "0 new, 2 replaced, 0 unchanged"
  stored_whole "filter sequence and FIR filter" "select s.seqfil_id, s.nb_filter, cast(s.gain as integer),
    (select count(*) from Filter_Sequence_Data d where d.seqfil_id = s.seqfil_id),
    (select cast(min(f.gain) as integer) || '-' || cast(max(f.gain) as integer) from Filter_Sequence_Data d
      join Filter f on f.filter_id = d.filter_id where d.seqfil_id = s.seqfil_id),
    (select count(*) from Response r join Filter f on f.seqresp_id = r.seqresp_id), (select count(*) from Filter_FIR),
    (select count(*) || '-' || cast(min(coefficient) as integer) || '-' || cast(max(coefficient) as integer)
      from Filter_FIR_Data) from Filter_Sequence s" "1|2|1|2|1-1|2|1|2000-1-1" "1|3|2|3|2-2|3|1|3000-2-2"
  concurrent_station_replace
}

# station_of VERSION: a station file of 20 epochs of XX.AAA, one a year, each
# recording through datalogger L0001 (stored by the preparation). Version 0
# is the one stored first; in version V the station stands at latitude V and
# each epoch records V + 1 logical channels.
station_of() {
  awk -v v="$1" 'BEGIN {
    printf "SCODE AAA XX %d.0 7.0 100.0 \"Alpha\"\n", v
    for (e = 0; e < 20; e++) {
      printf "STINST 1 0 1 1 %d.001.0000 %d.001.0000\n", 2005 + e, 2006 + e
      print "SENS S1 1 0.0 1"
      print "COMP 1 1 BHZ 0.0 -90.0 1 D"
      print "DIGI Q-D 1 0"
      print "DCH X 1 PRI 1 1 +"
      print "DATLOG L0001 1"
      printf "PCH X 1 PRI 1 x IO %d\n", v + 1
      for (k = 1; k <= v + 1; k++) printf "LCH X B%02d 40 1 0.0001 CG FS_40 D STEIM1 512\n", k
    }
  }'
}

# Two siteload --replace runs at once, each replacing the same 20 stored
# epochs with a version of its own: every epoch ends up as one version gives
# it whole, the same version for all, since each run replaces them in one
# transaction.
concurrent_station_replace() {
  local version dir
  dir=$scratch/station0
  mkdir -p "$dir"
  printf 'SENSOR STS-2 S1 2004.001.0000 2599.365.2359 1\nCOMP Z VELOCITY M/S 1500.0 1.0 1\nCZ 0.0 0.0\n' \
    >"$dir/sensor.tbl"
  echo "FIRFS FS_40 0" >"$dir/filter.tbl"
  station_of 0 >"$dir/station.tbl"
  local program words
  for program in probeload stageload "siteload station"; do
    read -ra words <<<"$program"
    (cd "$dir" && exec "$bin/${words[0]}" "${words[@]:1}") </dev/null >"$dir/stdout" 2>"$dir/stderr"
    status=$?
    if [ "$status" -ne 0 ]; then
      fail "preparing the station: $program exited with $status"
      tail -c 600 "$dir/stdout"
      cat "$dir/stderr"
      return
    fi
  done
  for version in 1 2; do
    mkdir -p "$scratch/station$version"
    station_of "$version" >"$scratch/station$version/station.tbl"
  done
  replace_at_once "$scratch/station" siteload station
  for version in 1 2; do
    grep -q '^ Records : 0 new, 20 replaced, 0 unchanged' "$scratch/station$version/stdout" ||
      fail "station run $version did not replace the 20 epochs: $(tail -5 "$scratch/station$version/stdout")"
  done
  stored_whole station "select count(*), min(s.lat), max(s.lat), min(p.nb_lchannel), max(p.nb_lchannel),
    (select count(*) from Station_Datalogger_LChannel), (select count(*) from Station_Sensor_Component)
    from Station s join Station_Datalogger_PChannel p on p.sta = s.sta and p.ondate = s.ondate" \
    "20|1.0|1.0|2|2|40|20" "20|2.0|2.0|3|3|60|20" "20|1|1|2|2|40|20" "20|2|2|3|3|60|20"
}


killed_loader() {
  prepare
  [ "$backend" = postgresql ] && as_victim
  mkdir -p "$scratch/big"
  # 100 dataloggers of 9 boards of 45 modules: 40,500 module lines.
  datlog 3 100 9 45 >"$scratch/big.tbl"
  start_fed_loader "$scratch/big" 30000
  # About 8,000 module lines echoed.
  wait_for_output "$loader" "$scratch/big/stdout" 200000
  kill -9 "$loader"
  wait_for_loader "$loader"
  release_feed "$scratch/big"
  wait
  if [ "$status" -ne 137 ]; then
    fail "the loader was not killed mid-file: exit status $status"
  fi
  expect_only_prepared "after the kill"
  if [ "$backend" = postgresql ]; then
    wait_for_victim_gone
    export RESPDB_CONNECT=$pg_connect
  fi
  expect_next_run_succeeds
}

# expect_sql_error_report DIR PATTERN: the run in DIR made one SQL error
# report, whose message matches PATTERN, and ended there: its console from the
# report on is its whole Error.log, and it did not go on to the commit.
expect_sql_error_report() {
  local dir=$1 pattern=$2 before=$failures reports at
  reports=$(grep -c "^ORACLE error detected:\$" "$dir/stdout")
  if [ "$reports" -ne 1 ]; then
    fail "$reports SQL error reports on the console, expected 1"
  elif ! grep -A1 "^ORACLE error detected:\$" "$dir/stdout" | grep -Eq "$pattern"; then
    fail "the report does not give the cause ($pattern)"
  else
    # The report begins with the newline before its first line.
    at=$(grep -b "^ORACLE error detected:\$" "$dir/stdout" | cut -d: -f1)
    if ! tail -c +"$at" "$dir/stdout" | cmp -s - "$dir/Error.log"; then
      fail "Error.log is not the console's report and what follows it"
    fi
  fi
  if grep -q "Disconnecting" "$dir/stdout"; then
    fail "the run went on to the commit"
  fi
  if [ "$status" -ne 1 ]; then
    fail "exit status $status, expected 1"
  fi
  if [ "$failures" -gt "$before" ]; then
    echo "--- console:"
    tail -c 1000 "$dir/stdout" | cat -A
    echo "--- Error.log:"
    cat -A "$dir/Error.log" 2>/dev/null | tail -20
    cat "$dir/stderr"
  fi
}

# Runs recload in DIR as a user that may not write what the case closes to it.
load_unprivileged() {
  local dir=$1
  if [ "$(id -u)" -eq 0 ]; then
    # root writes whatever the permissions say.
    (cd "$dir" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$bin/recload") \
      </dev/null >"$dir/stdout" 2>"$dir/stderr"
  else
    (cd "$dir" && exec "$bin/recload") </dev/null >"$dir/stdout" 2>"$dir/stderr"
  fi
  status=$?
}

refused_writes_sqlite() {
  prepare
  cp "$database" "$scratch/prepared.db"
  chmod 755 "$scratch"
  # (directory mode, file mode): a read-only file in a closed directory, a
  # read-only file in an open one (SQLite then opens it read-only and grants it
  # the write lock all the same), a writable file whose directory refuses the
  # write-ahead log.
  local modes dir_mode file_mode n=0
  for modes in 555:444 777:444 555:666; do
    dir_mode=${modes%:*} file_mode=${modes#*:}
    n=$((n + 1))
    chmod 755 "$scratch/db"
    rm -f "$scratch/db/"*
    cp "$scratch/prepared.db" "$database"
    chmod "$file_mode" "$database"
    chmod "$dir_mode" "$scratch/db"
    mkdir -p "$scratch/refused$n"
    chmod 777 "$scratch/refused$n"
    datlog 4 3 2 5 >"$scratch/refused$n/datlog.tbl"
    load_unprivileged "$scratch/refused$n"
    local before=$failures
    expect_sql_error_report "$scratch/refused$n" "readonly database"
    chmod 755 "$scratch/db"
    expect_only_prepared "directory $dir_mode, file $file_mode"
    [ "$failures" -gt "$before" ] && echo "    (directory $dir_mode, file $file_mode)"
  done
}

refused_writes_postgresql() {
  prepare
  as_victim
  mkdir -p "$scratch/big"
  datlog 3 100 9 45 >"$scratch/big.tbl"
  # 48 dataloggers of 415 lines. The server is still at the inserts of the
  # 48th when it ends the session; the loader reads their outcomes when it
  # converts the 49th datalogger's start date.
  start_fed_loader "$scratch/big" 19920
  wait_until_starved "$loader" "$scratch/big"
  expect_rows "the loader's session ended" \
    "select bool_and(pg_terminate_backend(pid)) from pg_stat_activity where application_name = '$victim'" t
  # The rest of the file: the run goes on until it meets the loss.
  release_feed "$scratch/big"
  wait_for_loader "$loader"
  wait
  expect_sql_error_report "$scratch/big" "terminating connection|closed the connection"
  # The report stands at the first insert whose outcome was lost, one of the
  # 48th datalogger's, and the run ends there: the date conversion of the 49th
  # makes no report of its own (checked above: one report).
  local before_report
  before_report=$(grep -B1 -m1 "^ORACLE error detected:\$" "$scratch/big/stdout" | head -1)
  if ! grep -Eq 'L3048|: 3048[0-9]{3}\.000000$|: 3047945\.000000$' <<<"$before_report"; then
    fail "the report follows '$before_report', not a line of the 48th datalogger"
  fi
  wait_for_victim_gone
  export RESPDB_CONNECT=$pg_connect
  expect_only_prepared "after the lost connection"
}

# expect_status DIR STATUS: the run in DIR exited with STATUS.
expect_status() {
  if [ "$status" -ne "$2" ]; then
    fail "$(basename "$1"): exit status $status, expected $2"
    tail -c 1500 "$1/stdout"
    cat "$1/stderr"
  fi
}

# expect_reports DIR WHAT COUNT: COUNT lines of the console match WHAT.
expect_reports() {
  local found
  found=$(grep -c -- "$2" "$1/stdout")
  if [ "$found" -ne "$3" ]; then
    fail "$(basename "$1"): $found lines '$2' on the console, expected $3"
    cat "$1/stdout"
  fi
}

parent_refused_before_draw_postgresql() {
  query "alter sequence dataseq minvalue 0 maxvalue 1; alter sequence respseq minvalue 0 maxvalue 1" >/dev/null
  mkdir -p "$scratch/datlog" "$scratch/sensor"
  cat >"$scratch/datlog/datlog.tbl" <<'TABLE'
DATLOG T S1 F 1998.032.1230 2599.365.2359 1
B 1 B1 1
M 1 1
DATLOG T S2 F 1998.032.1230 2599.365.2359 2
B 1 B2 1
M 1 2
B 2 B3 2
M 1 3
M 2 4
TABLE
  load "$scratch/datlog"
  expect_status "$scratch/datlog" 3
  expect_reports "$scratch/datlog" "reached maximum value of sequence" 1
  expect_reports "$scratch/datlog" "^ORA-02291: integrity constraint violated on Datalogger_Board - parent key not found" 2
  expect_reports "$scratch/datlog" "^ORA-02291: integrity constraint violated on Datalogger_Module - parent key not found" 3
  expect_rows "the first datalogger's boards only" \
    "select d.serial_nb, b.board_nb, b.serial_nb, d.nb_board from Datalogger d join Datalogger_Board b on b.data_id = d.data_id" \
    "S1|1|B1|1"
  expect_rows "the first datalogger's modules only" \
    "select m.board_nb, m.module_nb, m.sensitivity from Datalogger_Module m" "1|1|1"

  cat >"$scratch/sensor/sensor.tbl" <<'TABLE'
SENSOR STS-2 29012 2004.152.0000 2599.365.2359 2
COMP Z VELOCITY M/S 1500.0 1.0 1
HP BUTTERWORTH 1 0.1 0.707
COMP N VELOCITY M/S 1500.0 1.0 2
HP BUTTERWORTH 1 0.1 0.707
LP BUTTERWORTH 4 50.0 0.707
TABLE
  (cd "$scratch/sensor" && exec "$bin/probeload") </dev/null >"$scratch/sensor/stdout" 2>"$scratch/sensor/stderr"
  status=$?
  expect_status "$scratch/sensor" 3
  # The component's report stands for its stages.
  expect_reports "$scratch/sensor" "^ORACLE error detected:" 1
  expect_rows "the first component's stage only" \
    "select c.channel_comp, r.resp_nb, r.resp_type from Response r join Sensor_Component c on c.seqresp_id = r.seqresp_id" \
    "Z|1|H"
  expect_rows "no other stage" "select count(*) from Response union all select count(*) from Response_LP" "1
0"
}

parent_refused_before_draw_sqlite() {
  echo "SKIP [$backend] $case_name: SQLite draws sequence values before the statement runs"
  exit 77
}

# units_at_once N: N probeload runs, each with a component in the new unit
# NEWU<N>, all of them past the unit before any ends.
units_at_once() {
  local n=$1 i ready pids=() dirs=()
  for i in $(seq "$n"); do
    dirs+=("$scratch/units$n-$i")
    mkdir -p "${dirs[i - 1]}"
    printf '%s\n' "SENSOR S$i SN$n-$i 2005.001.0000 2599.365.2359 1" "COMP Z VELOCITY NEWU$n 1.0 1.0 1" \
      "HP BUTTERWORTH 1 0.1 0.707" >"${dirs[i - 1]}.tbl"
    start_fed_loader "${dirs[i - 1]}" 2 probeload sensor.tbl
    pids+=("$loader")
  done
  # Each run has created the unit (and waits for its next line), or waits for
  # the run that did: on PostgreSQL for its units lock, on SQLite for its
  # write lock.
  all_at_once respdb_units || fail "$n runs at once: $ready of them came to the unit within 120 s"
  for i in $(seq "$n"); do release_feed "${dirs[i - 1]}"; done
  for i in $(seq "$n"); do
    wait_for_loader "${pids[i - 1]}"
    expect_status "${dirs[i - 1]}" 0
    if [ "$backend" = sqlite ]; then
      # One run at a time: all but one waited, and each said so once.
      grep -c "waiting for it to finish" "${dirs[i - 1]}/stdout" >>"$scratch/waits$n"
      if grep -q "waiting" "${dirs[i - 1]}/Error.log"; then fail "the wait is in Error.log"; fi
    fi
  done
  wait
  if [ "$backend" = sqlite ] && [ "$(sort "$scratch/waits$n" | uniq -c | tr -s ' ')" != " 1 0
 $((n - 1)) 1" ]; then
    fail "$n runs at once: the waits told on the consoles were $(tr '\n' ' ' <"$scratch/waits$n")"
  fi
  expect_rows "$n runs at once: the stages in the new unit" \
    "select count(*), count(distinct r.unit_in) from Response r join D_Unit u on u.id = r.unit_in where u.name = 'NEWU$n'" \
    "$n|1"
}

concurrent_units() {
  [ "$backend" = postgresql ] && as_victim respdb_units
  units_at_once 2
  units_at_once 8
  expect_rows "each unit name once" "select name, count(*) from D_Unit group by name order by name" "NEWU2|1
NEWU8|1
V|1"
}

# fir_race ROUND: two stageload runs, each with a sequence whose filter uses
# the new FIR filter RC<ROUND>.FIR of 3,000 coefficients. Each run is fed its
# file up to its FIR line and held before its GAIN line, so that both have
# looked the filter up (or wait for the run that has) before either commits.
fir_race() {
  local round=$1 run ready pids=() dirs=()
  awk 'BEGIN { for (n = 1; n <= 3000; n++) printf "fir_coeff: %.9f\n", 1 / 3000 }' >"$scratch/coeff/RC${round}_FIR.b41.src"
  for run in 1 2; do
    dirs+=("$scratch/fir$round-$run")
    mkdir -p "${dirs[run - 1]}"
    printf '%s\n' "FIRFS SEQ_${round}_$run 1" "FILTER 1.0 1.0 COUNTS COUNTS 3" "INPUT 200 Hz 100 0" "DELAY 0.1 0.1" \
      "FIR RC$round.FIR A 1.0" "GAIN 1.0 1.0" >"${dirs[run - 1]}.tbl"
    start_fed_loader "${dirs[run - 1]}" 5 stageload filter.tbl
    pids+=("$loader")
  done
  all_at_once respdb_fir || fail "round $round: $ready of the runs came to the FIR filter"
  for run in 1 2; do release_feed "${dirs[run - 1]}"; done
  for run in 1 2; do
    wait_for_loader "${pids[run - 1]}"
    expect_status "${dirs[run - 1]}" 0
  done
  wait
  expect_rows "round $round: the filter stored once, with its coefficients" \
    "select f.name, count(distinct f.fir_id), count(*) from Filter_FIR f join Filter_FIR_Data d on d.fir_id = f.fir_id
      where f.name = 'RC$round.FIR' group by f.name" "RC$round.FIR|1|3000"
  expect_rows "round $round: both stages refer to it" \
    "select count(*) from Response r join Filter_FIR f on f.fir_id = r.resp_id
      where r.resp_type = 'F' and f.name = 'RC$round.FIR'" 2
}

concurrent_fir() {
  [ "$backend" = postgresql ] && as_victim respdb_fir
  mkdir -p "$scratch/coeff"
  export RESPDB_COEFF_DIR=$scratch/coeff
  local round
  for round in 1 2 3; do fir_race "$round"; done
  expect_rows "FIR stages that name no stored filter" \
    "select count(*) from Response r where r.resp_type = 'F'
      and not exists (select 1 from Filter_FIR f where f.fir_id = r.resp_id)" 0
  expect_rows "sequences of both runs in every round" "select count(*) from Filter_Sequence" 6
}

missing_schema() {
  local shown=$RESPDB_CONNECT program table
  if [ "$backend" = sqlite ]; then
    : >"$database"
  else
    query 'DROP OWNED BY CURRENT_USER'
  fi
  for program in curveload:poly.tbl recload:datlog.tbl probeload:sensor.tbl condload:filamp.tbl; do
    table=${program#*:} program=${program%:*}
    mkdir -p "$scratch/$program"
    : >"$scratch/$program/$table"
    (cd "$scratch/$program" && exec "$bin/$program") </dev/null >"$scratch/$program/stdout" 2>"$scratch/$program/stderr"
    status=$?
    expect_status "$scratch/$program" 1
    printf '\nORACLE error detected:\nORA-00942: the database %s holds no respdb schema: run respdb-init to create it \n' \
      "$shown" >"$scratch/expected"
    for output in stdout Error.log; do
      if ! cmp -s "$scratch/expected" "$scratch/$program/$output"; then
        fail "$program: $output differs"
        diff <(cat -A "$scratch/expected") <(cat -A "$scratch/$program/$output")
      fi
    done
  done
  if ! "$bin/respdb-init" >"$scratch/init.out" 2>&1; then
    fail "respdb-init failed on the database without the schema"
    cat "$scratch/init.out"
  fi
  prepare
}

password_hidden_postgresql() {
  mkdir -p "$scratch/secret"
  : >"$scratch/secret/datlog.tbl"
  printf '[respdbsecret]\nhost=127.0.0.1\nport=1\npassword=ServiceSecret7\n' >"$scratch/services"
  local alias
  for alias in "host=127.0.0.1 password=UriSecret9 port=1" "host=127.0.0.1 password = 'Uri Secret9' port=1" \
    respdbsecret; do
    (cd "$scratch/secret" && RESPDB_CONNECT=$alias RESPDB_PASSWORD='' PGSERVICEFILE=$scratch/services \
      exec "$bin/recload") </dev/null >"$scratch/secret/stdout" 2>"$scratch/secret/stderr"
    status=$?
    expect_status "$scratch/secret" 1
    if grep -q "Secret" "$scratch/secret/stdout" "$scratch/secret/Error.log" "$scratch/secret/stderr"; then
      fail "the password shows ($alias):"
      cat "$scratch/secret/stdout"
    fi
    if ! grep -q "ORA-12154" "$scratch/secret/stdout"; then
      fail "no connect failure reported ($alias)"
      cat "$scratch/secret/stdout"
    fi
  done
}

password_hidden_sqlite() {
  echo "SKIP [$backend] $case_name: the password is a PostgreSQL login setting"
  exit 77
}

lddate_per_statement() {
  prepare
  mkdir -p "$scratch/slow"
  datlog 5 2 1 1 >"$scratch/slow.tbl"
  # Up to the second DATLOG line: its date conversion completes the first
  # datalogger's inserts; the run then waits for the second one's board line.
  start_fed_loader "$scratch/slow" 4
  wait_until_starved "$loader" "$scratch/slow"
  sleep 1.5
  release_feed "$scratch/slow"
  wait_for_loader "$loader"
  wait
  expect_status "$scratch/slow" 0
  expect_rows "the times of the boards stored before and after the pause" \
    "select count(distinct lddate) from Datalogger_Board where serial_nb like 'L5%'" 2
}

# siteload on a pipe loads each block as soon as it has read it: fed the
# example station up to the end of its first block, it has written that
# block's logical channels by the time it waits for the next line (its
# transaction holds the lock of their table). Were it to read ahead to the
# next block, as it does in a regular file on PostgreSQL, it would wait for
# that block first.
siteload_pipe_postgresql() {
  local example=$scratch/example dir=$scratch/station run
  cp -R "$repo/examples" "$example"
  export RESPDB_COEFF_DIR=$example/coeff
  for run in curveload probeload condload recload stageload; do
    (cd "$example" && exec "$bin/$run") </dev/null >"$example/stdout" 2>&1 ||
      { fail "$run on the example network"; cat "$example/stdout"; return; }
  done
  mkdir -p "$dir"
  cp "$example/VLT1.tbl" "$dir.tbl"
  local first_block_end
  first_block_end=$(awk '/^STINST/ { blocks++ } blocks == 2 { print NR - 1; exit }' "$dir.tbl")
  first_block_end=$(awk -v end="$first_block_end" 'NR < end && NF > 0 && !/^#/ { last = NR } END { print last }' "$dir.tbl")
  as_victim
  start_fed_loader "$dir" "$first_block_end" siteload VLT1.tbl VLT1
  wait_until_starved "$loader" "$dir"
  expect_rows "the first block's logical channels written before the run waits for the next line" \
    "select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid join pg_class c on c.oid = l.relation
      where a.application_name = '$victim' and c.relname = 'station_datalogger_lchannel' and l.mode = 'RowExclusiveLock'" 1
  release_feed "$dir"
  wait_for_loader "$loader"
  wait
  expect_status "$dir" 0
  expect_rows "the logical channels of both blocks" "select count(*) from Station_Datalogger_LChannel where sta = 'VLT1'" \
    "$(grep -c '^LCHAN' "$dir.tbl")"
}

siteload_pipe_sqlite() {
  echo "SKIP [$backend] $case_name: siteload reads ahead only where the database's answers cost round trips"
  exit 77
}

database_replaced_sqlite() {
  prepare
  cp "$database" "$scratch/prepared.db"
  local how
  for how in deleted replaced; do
    mkdir -p "$scratch/$how"
    datlog 6 3 2 5 >"$scratch/$how.tbl"
    start_fed_loader "$scratch/$how" 20
    wait_until_starved "$loader" "$scratch/$how"
    rm -f "$database"
    if [ "$how" = replaced ]; then
      cp "$scratch/prepared.db" "$scratch/db/new.db"
      mv "$scratch/db/new.db" "$database"
    fi
    release_feed "$scratch/$how"
    wait_for_loader "$loader"
    wait
    expect_status "$scratch/$how" 1
    expect_reports "$scratch/$how" "^ORA-01116: the database file $database was deleted or replaced during the run: nothing of this run was committed $" 1
    [ "$how" = deleted ] && cp "$scratch/prepared.db" "$database"
    expect_only_prepared "database $how"
  done
}

database_replaced_postgresql() {
  echo "SKIP [$backend] $case_name: a PostgreSQL database is no file of the loader's"
  exit 77
}

source "$here/kill_campaign.sh"
source "$here/storage_and_server.sh"

fresh_database

case $case_name in
  concurrent_loaders) concurrent_loaders ;;
  concurrent_replace) concurrent_replace ;;
  killed_loader) killed_loader ;;
  refused_writes) "refused_writes_$backend" ;;
  parent_refused_before_draw | password_hidden | database_replaced | siteload_pipe) "${case_name}_$backend" ;;
  concurrent_units | concurrent_fir | missing_schema | lddate_per_statement | kill_campaign | eight_loaders) "$case_name" ;;
  storage_full | server_faults) "${case_name}_$backend" ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac

if [ "$failures" -eq 0 ]; then
  echo "PASS [$backend] $case_name"
  exit 0
fi
exit 1
