# The kill campaign of tests/faults/run_fault.sh (sourced by it, after its
# helpers): recload killed with SIGKILL again and again at random moments of
# a large run, while it connects, while it loads and while it commits.
#
# After every kill the database holds the whole run or nothing of it, the
# rows it held before are unchanged, the server holds no session, lock or
# transaction of the killed run (on SQLite the file passes its integrity
# check, takes a write lock at once and stays in WAL mode), and the next run
# exits 0 and is stored whole.
#
# RESPDB_FAULT_KILLS (default 4) kills, of a file of RESPDB_FAULT_DATALOGGERS
# (default 40) dataloggers of 9 boards of 45 modules each.

# Rows under the wrong parent, or a datalogger whose board count is not that
# of its boards, anywhere in the database (the prepared L0001 follows the same
# rule).
kill_misplaced_sql="select
  (select count(*) from Datalogger d join Datalogger_Board b on b.data_id = d.data_id
    where b.serial_nb <> d.serial_nb || '-' || b.board_nb) +
  (select count(*) from Datalogger d join Datalogger_Module m on m.data_id = d.data_id
    where m.sensitivity <> (cast(substr(d.serial_nb, length(d.serial_nb) - 2) as integer) * 10 + m.board_nb) * 100 + m.module_nb) +
  (select count(*) from Datalogger d
    where d.nb_board <> (select count(*) from Datalogger_Board b where b.data_id = d.data_id))"

# signature [PREFIX]: dataloggers, boards, modules and the sum of the modules'
# sensitivities, of the dataloggers whose serial number begins with PREFIX
# (all without one).
signature() {
  local where="d.serial_nb like '${1:-}%'"
  query "select (select count(*) from Datalogger d where $where) || ' ' ||
    (select count(*) from Datalogger d join Datalogger_Board b on b.data_id = d.data_id where $where) || ' ' ||
    (select count(*) from Datalogger d join Datalogger_Module m on m.data_id = d.data_id where $where) || ' ' ||
    (select coalesce(sum(cast(m.sensitivity as integer)), 0) from Datalogger d
       join Datalogger_Module m on m.data_id = d.data_id where $where)"
}

# add_signatures A B: the signature of the rows of both.
add_signatures() {
  local a b
  read -ra a <<<"$1"
  read -ra b <<<"$2"
  echo "$((a[0] + b[0])) $((a[1] + b[1])) $((a[2] + b[2])) $((a[3] + b[3]))"
}

# What a killed run may leave behind, and may not.
expect_nothing_left_behind() {
  local what=$1 found
  if [ "$backend" = postgresql ]; then
    wait_for_victim_gone
    found=$(query "select count(*) from pg_stat_activity
      where datname = current_database() and state like 'idle in transaction%'")
    [ "$found" = 0 ] || fail "$what: $found sessions idle in transaction"
    # A backend whose client died while it started up carries no name yet:
    # its locks go when it has noticed. Locks that stay are left behind.
    local tries
    for tries in $(seq 300); do
      found=$(query "select count(*) from pg_locks
        where locktype = 'advisory' or (not granted) or pid not in (select pid from pg_stat_activity)")
      [ "$found" = 0 ] && break
      sleep 0.1
    done
    if [ "$found" != 0 ]; then
      fail "$what: $found advisory, waiting or orphaned locks after 30 s"
      query "select l.locktype, l.mode, l.granted, l.pid, a.state, a.application_name from pg_locks l
        left join pg_stat_activity a on a.pid = l.pid" | sed 's/^/    /'
    fi
    found=$(query "select count(*) from pg_prepared_xacts")
    [ "$found" = 0 ] || fail "$what: $found prepared transactions"
  else
    found=$(query "pragma integrity_check" 2>&1)
    [ "$found" = ok ] || fail "$what: integrity check: $found"
    # No busy timeout: a lock left behind fails this at once.
    if ! found=$(sqlite3 -batch "$database" "begin immediate; create table kill_probe(x); drop table kill_probe; commit;" 2>&1); then
      fail "$what: the database takes no write: $found"
    fi
    found=$(query "pragma journal_mode")
    [ "$found" = wal ] || fail "$what: journal mode $found, expected wal"
    [ ! -e "$database-journal" ] || fail "$what: a rollback journal is left beside the database"
  fi
}

# random_below N: a random number from 0 to N - 1.
random_below() {
  echo $(((RANDOM * 32768 + RANDOM) % $1))
}

# kill_at_output DIR BYTES: recload in DIR, killed once it has written BYTES
# bytes of console output (its output is held until the statements before it
# have completed, so the kill lands in the middle of the inserts). Sets status.
kill_at_output() {
  local dir=$1 bytes=$2 reader
  mkfifo "$dir/console"
  (cd "$dir" && exec "$bin/recload") </dev/null >"$dir/console" 2>"$dir/stderr" &
  loader=$!
  started+=("$loader")
  # The reader keeps the pipe open after the kill, so that the loader never
  # meets a closed pipe instead of the signal.
  { head -c "$bytes" >"$dir/stdout"; kill -9 "$loader" 2>/dev/null; cat >/dev/null; } <"$dir/console" &
  reader=$!
  wait_for_loader "$loader"
  wait "$reader"
}

# kill_while_connecting DIR: recload in DIR, killed a random few milliseconds
# after its start, while it loads its libraries, reads its settings, connects
# or takes its lock. Sets status.
kill_while_connecting() {
  local dir=$1
  (cd "$dir" && exec "$bin/recload") </dev/null >"$dir/stdout" 2>"$dir/stderr" &
  loader=$!
  started+=("$loader")
  sleep "0.0$(random_below 10)$(random_below 10)"
  kill -9 "$loader" 2>/dev/null
  wait_for_loader "$loader"
}

# kill_while_committing DIR: recload in DIR, fed the whole file through a pipe
# that stays open until it has read every line; the end of the file is then
# given and the run killed a random few milliseconds later, while it completes
# its statements in flight and commits (or after it has). Sets status.
kill_while_committing() {
  local dir=$1
  start_fed_loader "$dir" "$(wc -l <"$dir.tbl")"
  wait_until_starved "$loader" "$dir"
  release_feed "$dir"
  sleep "0.0$(random_below 5)$(random_below 10)"
  kill -9 "$loader" 2>/dev/null
  wait_for_loader "$loader"
  wait
}

kill_campaign() {
  local kills=${RESPDB_FAULT_KILLS:-4} dataloggers=${RESPDB_FAULT_DATALOGGERS:-40}
  local i dir moment before after whole clean_output expected run_rows
  local done_kills=0 stored_whole=0 stored_nothing=0 finished=0 violations_before=$failures
  local -A moments=()
  prepare
  [ "$backend" = postgresql ] && as_victim

  # A clean run gives what a whole run stores and how much it echoes.
  dir=$scratch/clean
  mkdir -p "$dir"
  datlog_of C "$dataloggers" 9 45 >"$dir/datlog.tbl"
  load "$dir"
  if [ "$status" -ne 0 ]; then
    fail "the clean run exited with $status"
    tail -c 1000 "$dir/stdout"
    exit 1
  fi
  whole=$(signature C)
  expected=$(awk -v n="$dataloggers" 'BEGIN {
    for (d = 1; d <= n; d++) for (b = 1; b <= 9; b++) for (m = 1; m <= 45; m++) s += (d * 10 + b) * 100 + m
    printf "%d %d %d %d\n", n, n * 9, n * 9 * 45, s }')
  [ "$whole" = "$expected" ] || fail "the clean run stored '$whole', expected '$expected'"
  clean_output=$(stat -c %s "$dir/stdout")
  rm -rf "$dir"

  for i in $(seq "$kills"); do
    dir=$scratch/kill$i
    mkdir -p "$dir"
    datlog_of "K${i}x" "$dataloggers" 9 45 >"$dir.tbl"
    before=$(signature)
    # Every moment in turn; where in it, at random.
    case $(((i - 1) % 4)) in
      0)
        moment=connect
        cp "$dir.tbl" "$dir/datlog.tbl"
        kill_while_connecting "$dir"
        ;;
      2)
        moment=commit
        kill_while_committing "$dir"
        ;;
      *)
        moment=load
        cp "$dir.tbl" "$dir/datlog.tbl"
        kill_at_output "$dir" "$((1 + $(random_below "$clean_output")))"
        ;;
    esac
    done_kills=$((done_kills + 1))
    moments[$moment]=$((${moments[$moment]:-0} + 1))
    case $status in
      137) ;;
      0) finished=$((finished + 1)) ;;
      *) fail "kill $i ($moment): exit status $status" ;;
    esac

    expect_nothing_left_behind "kill $i ($moment)"
    run_rows=$(signature "K${i}x")
    if [ "$run_rows" = "0 0 0 0" ]; then
      stored_nothing=$((stored_nothing + 1))
      [ "$status" = 0 ] && fail "kill $i ($moment): the run exited 0 and stored nothing"
    elif [ "$run_rows" = "$whole" ]; then
      stored_whole=$((stored_whole + 1))
    else
      fail "kill $i ($moment): part of the run is stored: '$run_rows' of '$whole'"
    fi
    after=$(signature)
    [ "$after" = "$(add_signatures "$before" "$run_rows")" ] ||
      fail "kill $i ($moment): the rows stored before changed: '$before' plus '$run_rows', found '$after'"
    expect_rows "kill $i ($moment): misplaced rows" "$kill_misplaced_sql" 0

    # The next run finds nothing in its way.
    [ "$backend" = postgresql ] && export RESPDB_CONNECT=$pg_connect
    mkdir -p "$scratch/next$i"
    datlog_of "N${i}x" 2 2 3 >"$scratch/next$i/datlog.tbl"
    load "$scratch/next$i"
    if [ "$status" -ne 0 ]; then
      fail "the run after kill $i ($moment) exited with $status"
      tail -c 1000 "$scratch/next$i/stdout"
      cat "$scratch/next$i/stderr"
    fi
    expect_rows "the run after kill $i ($moment)" "select count(*) from Datalogger_Module m
      join Datalogger d on d.data_id = m.data_id where d.serial_nb like 'N${i}x%'" 12
    [ "$backend" = postgresql ] && as_victim
    if [ "$failures" -gt 0 ] && [ -n "${RESPDB_E2E_KEEP:-}" ]; then
      break
    fi
    rm -rf "$dir" "$dir".* "$scratch/next$i"
  done
  [ "$backend" = postgresql ] && export RESPDB_CONNECT=$pg_connect
  echo "kills: $done_kills (connect ${moments[connect]:-0}, load ${moments[load]:-0}," \
    "commit ${moments[commit]:-0}); runs checked: $done_kills, of which stored whole $stored_whole" \
    "(finished before the kill $finished), stored nothing $stored_nothing; violations: $((failures - violations_before))"
}
