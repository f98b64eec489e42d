# Storage, server and concurrency faults of tests/faults/run_fault.sh (sourced
# by it, after its helpers and tests/faults/kill_campaign.sh).

# --- storage full ------------------------------------------------------------

# SQLite: a file-size limit that the write-ahead log reaches in the middle of
# a large run. The run makes one report, exits 1 and leaves the database as it
# was; the next run, without the limit, is fine.
storage_full_sqlite() {
  prepare
  local dataloggers dir limit_kb reports before
  # 40 dataloggers of 9 boards of 45 modules fit in SQLite's page cache: the
  # log is written at the commit. 200 do not: it is written in the middle of
  # the inserts.
  for dataloggers in 40 200; do
    dir=$scratch/full$dataloggers
    before=$failures
    mkdir -p "$dir"
    datlog_of F "$dataloggers" 9 45 >"$dir/datlog.tbl"
    # Room for the database as it is and a little more, not for the run.
    limit_kb=$(($(stat -c %s "$database") / 1024 + 256))
    # The console goes through a process without the limit.
    (cd "$dir" && ulimit -f "$limit_kb" && exec "$bin/recload") </dev/null 2>"$dir/stderr" | cat >"$dir/stdout"
    status=${PIPESTATUS[0]}
    reports=$(grep -c "^ORACLE error detected:\$" "$dir/stdout")
    [ "$reports" -eq 1 ] || fail "$dataloggers dataloggers: $reports SQL error reports on the console, expected 1"
    grep -A1 "^ORACLE error detected:\$" "$dir/stdout" | grep -Eqi "disk|full|I/O" ||
      fail "$dataloggers dataloggers: the report does not say that the storage failed"
    expect_status "$dir" 1
    if grep "Error \[" "$dir/stdout" | grep -vq "nothing of this run was committed"; then
      fail "$dataloggers dataloggers: a message that does not say that nothing was committed"
    fi
    if [ "$failures" -gt "$before" ]; then
      grep -v "Module :" "$dir/stdout" | tail -20 | cat -A
      cat "$dir/stderr"
    fi
    expect_rows "after the full storage ($dataloggers dataloggers): integrity" "pragma integrity_check" ok
    expect_only_prepared "after the full storage ($dataloggers dataloggers)"
  done
  expect_next_run_succeeds
  documents_past_size_limit
}

# PostgreSQL: the database's files are the server's, not the loader's; the
# generator's documents are its own on either backend.
storage_full_postgresql() {
  documents_past_size_limit
}

# expect_only_std DIR: the run left nothing in DIR but its console files.
expect_only_std() {
  local left
  left=$(ls -A "$1" | grep -vx 'stdout\|stderr' | tr '\n' ' ')
  [ -z "$left" ] || fail "$(basename "$1"): left behind: $left"
}

# respbuild and epochrun under a file-size limit that a document meets after
# its first part is written: respbuild names the file it could not write,
# exits 1 and leaves neither the document nor its temporary file; epochrun
# reports each failed respbuild run and walks on. A console that cannot be
# written (a full disk) fails epochrun itself, saying so.
documents_past_size_limit() {
  local example=$scratch/example dir run
  cp -R "$here/../../examples" "$example"
  export RESPDB_COEFF_DIR=$example/coeff
  for run in curveload probeload condload recload stageload "siteload VLT1"; do
    read -ra words <<<"$run"
    (cd "$example" && exec "$bin/${words[0]}" "${words[@]:1}") </dev/null >"$example/stdout" 2>&1 ||
      { fail "$run on the example network"; cat "$example/stdout"; return; }
  done

  dir=$scratch/respbuild_limited
  mkdir -p "$dir"
  (cd "$dir" && ulimit -f 128 && exec "$bin/respbuild" VLT1.XN 2004/05/31 00:00:00) </dev/null >"$dir/stdout" 2>"$dir/stderr"
  status=$?
  expect_status "$dir" 1
  grep -qx "respbuild: cannot write XN.VLT1.20040531T000000.xml: File too large" "$dir/stderr" ||
    { fail "respbuild: no report that names the document"; cat "$dir/stderr"; }
  expect_only_std "$dir"

  dir=$scratch/epochrun_limited
  mkdir -p "$dir"
  # The console goes through a process without the limit.
  (cd "$dir" && ulimit -f 128 && PATH=$bin:$PATH exec "$bin/epochrun" VLT1.XN 2004/05/31 00:00:00 2012/07/18 00:00:00) \
    </dev/null 2>"$dir/stderr" | cat >"$dir/stdout"
  status=${PIPESTATUS[0]}
  expect_status "$dir" 3
  expect_reports "$dir" "^ Error: respbuild -- VLT1.XN .* ended with exit status 1\.\$" 2
  [ "$(grep -c "^respbuild: cannot write XN.VLT1.2[0-9T]*.xml: File too large\$" "$dir/stderr")" -eq 2 ] ||
    { fail "epochrun: not two respbuild reports naming their documents"; cat "$dir/stderr"; }
  expect_only_std "$dir"

  dir=$scratch/epochrun_console
  mkdir -p "$dir"
  (cd "$dir" && PATH=$bin:$PATH exec "$bin/epochrun" VLT1.XN 2004/05/31 00:00:00 2012/07/18 00:00:00) \
    </dev/null >/dev/full 2>"$dir/stderr"
  status=$?
  expect_status "$dir" 1
  grep -qx "epochrun: standard output could not be written: No space left on device" "$dir/stderr" ||
    { fail "epochrun: no report of its console"; cat "$dir/stderr"; }
}

# --- the server stopped, restarted, killed -----------------------------------

server_faults_sqlite() {
  echo "SKIP [$backend] $case_name: SQLite has no server"
  exit 77
}

pg_bin=/usr/lib/postgresql/15/bin

# as_server COMMAND...: a command of the private server's system user.
as_server() {
  runuser -u respdbtest -- "$@"
}

server_ctl() {
  as_server "$pg_bin/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 120 "$@" >/dev/null
}

# Until the private server accepts the tests' connections again (after a
# restart or its recovery from a killed backend).
wait_for_server() {
  local i
  for i in $(seq 600); do
    query "select 1" >/dev/null 2>&1 && return
    sleep 0.1
  done
  fail "the server does not accept connections 60 s after the fault"
  exit 1
}

# server_fault_during_load HOW: a large run of the victim, in the middle of
# its file, meets the fault HOW (a command run at that moment); the loader is
# then given the rest of its file.
server_fault_during_load() {
  local how=$1 dir=$scratch/$1
  mkdir -p "$dir"
  datlog 3 100 9 45 >"$dir.tbl"
  as_victim
  # Anywhere in the file's 41,500 lines.
  start_fed_loader "$dir" "$((100 + $(random_below 40000)))"
  wait_until_starved "$loader" "$dir"
  "$how"
  release_feed "$dir"
  wait_for_loader "$loader"
  wait
  export RESPDB_CONNECT=$pg_connect
  wait_for_server
  local before=$failures
  expect_sql_error_report "$dir" "terminat|closed the connection|server|connection"
  [ "$failures" -gt "$before" ] && echo "    ($how)"
  echo "$how: $(grep -A1 -m1 "^ORACLE error detected:\$" "$dir/stdout" | tail -1)"
  wait_for_victim_gone
  expect_only_prepared "after $how"
}

stopped_fast_and_restarted() {
  server_ctl stop -m fast || fail "pg_ctl stop -m fast failed"
  server_ctl start || fail "the server did not start again"
}

backend_killed() {
  local pid
  pid=$(query "select pid from pg_stat_activity where application_name = '$victim'")
  if [ -z "$pid" ]; then
    fail "no session of the loader on the server"
    return
  fi
  kill -KILL "$pid"
}

server_faults_postgresql() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP [$backend] $case_name: starting and stopping a private server needs root"
    exit 77
  fi
  # A private server: stopping the shared one would fail the other tests.
  server=$scratch/pg
  chmod 755 "$scratch"
  local alias
  if ! alias=$(RESPDB_PASSWORD=$RESPDB_PASSWORD bash "$here/../pgserver.sh" start "$server" 2>"$scratch/pgserver.err"); then
    fail "the private server did not start"
    cat "$scratch/pgserver.err"
    exit 1
  fi
  trap 'bash "$here/../pgserver.sh" stop "$server" >/dev/null 2>&1; cleanup' EXIT
  export RESPDB_CONNECT=$alias
  pg_connect=$alias
  fresh_database
  prepare

  server_fault_during_load stopped_fast_and_restarted
  server_fault_during_load backend_killed

  # A server that is not up: the connect fails at once and says so.
  server_ctl stop -m fast || fail "pg_ctl stop -m fast failed"
  mkdir -p "$scratch/down"
  datlog 3 3 2 5 >"$scratch/down/datlog.tbl"
  (cd "$scratch/down" && exec timeout 120 "$bin/recload") </dev/null >"$scratch/down/stdout" 2>"$scratch/down/stderr"
  status=$?
  expect_status "$scratch/down" 1
  expect_reports "$scratch/down" "^ORA-12154: cannot connect to the database: .*\(No such file\|Connection refused\|connect\)" 1
  expect_reports "$scratch/down" "^ORACLE error detected:" 1
  echo "server down: $(grep -m1 "^ORA-" "$scratch/down/stdout")"
  server_ctl start || fail "the server did not start again"
  wait_for_server

  # A server that takes the connection and never answers (its postmaster
  # stopped): the connect gives up after its default timeout and says so.
  local postmaster
  postmaster=$(head -1 "$server/data/postmaster.pid")
  kill -STOP "$postmaster"
  (cd "$scratch/down" && exec env -u PGCONNECT_TIMEOUT timeout 300 "$bin/recload") \
    </dev/null >"$scratch/down/stdout" 2>"$scratch/down/stderr"
  status=$?
  kill -CONT "$postmaster"
  expect_status "$scratch/down" 1
  expect_reports "$scratch/down" "^ORA-12154: cannot connect to the database: .*timeout expired" 1
  echo "server not answering: $(grep -m1 "^ORA-" "$scratch/down/stdout")"
  wait_for_server
  expect_only_prepared "after the connect failures"
  expect_next_run_succeeds
}

# --- eight loaders at once ---------------------------------------------------

# eight_at_once NAME GROUP...: eight recload runs at once, run i on the
# datlog.tbl of GROUP i (10 dataloggers L<GROUP>nnn of 3 boards of 10 modules),
# all of them in the middle of their files (on PostgreSQL having inserted part
# of it or waiting for a lock; on SQLite one of them, the others waiting for
# its write lock) before any is given the rest. Sets statuses.
eight_at_once() {
  local name=$1 i ready pids=() dirs=()
  shift
  for i in $(seq 8); do
    dirs+=("$scratch/$name$i")
    mkdir -p "${dirs[i - 1]}"
    datlog "${!i}" 10 3 10 >"${dirs[i - 1]}.tbl"
    # Five dataloggers of 34 lines.
    start_fed_loader "${dirs[i - 1]}" 170
    pids+=("$loader")
  done
  all_at_once "$victim" || fail "$name: $ready of the eight runs came to the middle of their files within 120 s"
  for i in $(seq 8); do release_feed "${dirs[i - 1]}"; done
  statuses=()
  for i in $(seq 8); do
    wait_for_loader "${pids[i - 1]}"
    statuses+=("$status")
  done
  wait
}

eight_loaders() {
  prepare
  [ "$backend" = postgresql ] && as_victim
  local i statuses

  # Distinct data: every run is stored whole.
  eight_at_once distinct 1 2 3 4 5 6 7 8
  for i in $(seq 8); do
    status=${statuses[i - 1]}
    expect_status "$scratch/distinct$i" 0
  done
  expect_rows "distinct data: dataloggers, boards, modules of each run" \
    "select substr(d.serial_nb, 1, 2), count(distinct d.data_id), count(distinct b.data_id * 10 + b.board_nb), count(*)
       from Datalogger d join Datalogger_Module m on m.data_id = d.data_id
       join Datalogger_Board b on b.data_id = m.data_id and b.board_nb = m.board_nb
       group by substr(d.serial_nb, 1, 2) order by 1" \
    "L0|1|1|2
L1|10|30|300
L2|10|30|300
L3|10|30|300
L4|10|30|300
L5|10|30|300
L6|10|30|300
L7|10|30|300
L8|10|30|300"

  # Colliding data: runs i and i + 4 load the same records. One of each pair
  # stores them (exit 0); the other finds every datalogger already there, is
  # refused each of them and of their boards and modules, and commits nothing
  # of them (exit 3, the refusals in its Error.log).
  eight_at_once colliding 9 10 11 12 9 10 11 12
  local first second
  for i in 1 2 3 4; do
    first=${statuses[i - 1]} second=${statuses[i + 3]}
    if [ "$first $second" != "0 3" ] && [ "$first $second" != "3 0" ]; then
      fail "colliding runs $i and $((i + 4)) exited with $first and $second, expected 0 and 3"
      tail -c 600 "$scratch/colliding$i/stdout" "$scratch/colliding$((i + 4))/stdout"
    fi
  done
  for i in $(seq 8); do
    if [ "${statuses[i - 1]}" = 3 ]; then
      expect_reports "$scratch/colliding$i" "^ORA-00001: " 10
      [ -s "$scratch/colliding$i/Error.log" ] || fail "colliding run $i: no refusal in Error.log"
    fi
  done
  expect_rows "colliding data: each datalogger, board and module once" \
    "select count(*), count(distinct d.serial_nb), sum(d.nb_board),
       (select count(*) from Datalogger_Board), (select count(*) from Datalogger_Module)
       from Datalogger d" \
    "121|121|361|361|3602"
  expect_rows "misplaced boards and modules" "$misplaced_sql" 0
  [ "$backend" = postgresql ] && export RESPDB_CONNECT=$pg_connect
  expect_nothing_left_behind "after the eight runs"
}
