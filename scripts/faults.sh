#!/usr/bin/env bash
# The fault campaigns, in longer forms than the test suite runs them:
#
#   scripts/faults.sh kills [--count N] [--dataloggers N]   N SIGKILLs per backend (default 100)
#   scripts/faults.sh storage|server|concurrency [--count N] each case N times (default 3)
#   scripts/faults.sh all [--count N]                       all of them
#
# Options: --backend sqlite|postgresql (default both), --bin DIR (the
# programs already built there; else the script builds in build-faults/).
# A throwaway PostgreSQL server is started for the run and removed however it
# ends. Each case prints its verdict and, for the kills, its figures; the
# script exits non-zero when any check failed. RESPDB_E2E_KEEP=1 keeps the
# scratch directory of a failed case.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$root"

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 1 ] || usage
what=$1
shift
count= dataloggers=40 backends=(sqlite postgresql) bin=
while [ $# -gt 0 ]; do
  case $1 in
    --count) count=${2:?}; shift 2 ;;
    --dataloggers) dataloggers=${2:?}; shift 2 ;;
    --backend) backends=("${2:?}"); shift 2 ;;
    --bin) bin=$(cd "${2:?}" && pwd) || exit 2; shift 2 ;;
    *) usage ;;
  esac
done
case $what in
  kills) cases=(kill_campaign) ;;
  storage) cases=(storage_full) ;;
  server) cases=(server_faults) ;;
  concurrency) cases=(eight_loaders concurrent_loaders concurrent_units) ;;
  all) cases=(kill_campaign storage_full server_faults eight_loaders concurrent_loaders concurrent_units) ;;
  *) usage ;;
esac
[[ $count =~ ^[0-9]*$ && $dataloggers =~ ^[1-9][0-9]*$ ]] || usage

unset RESPDB_CONNECT RESPDB_USER RESPDB_PASSWORD RESPDB_CONFIG RESPDB_COEFF_DIR
unset RESPDB_TEST_PG_CONNECT RESPDB_TEST_PG_PASSWORD

if [ -z "$bin" ]; then
  build build-faults -DRESPDB_BENCH=OFF >/dev/null || exit 1
  bin=$root/build-faults
fi

pg_dir=
stop_server() {
  [ -n "$pg_dir" ] || return 0
  bash tests/pgserver.sh stop "$pg_dir" || rm -rf "$pg_dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

if [[ " ${backends[*]} " == *" postgresql "* ]]; then
  pg_dir=$(mktemp -d /tmp/respdb-faults-pg.XXXXXX)
  if ! RESPDB_TEST_PG_CONNECT=$(bash tests/pgserver.sh start "$pg_dir"); then
    echo "faults: the PostgreSQL server did not start" >&2
    exit 1
  fi
  RESPDB_TEST_PG_PASSWORD=$(cat "$pg_dir/password")
  export RESPDB_TEST_PG_CONNECT RESPDB_TEST_PG_PASSWORD
fi

failed=()
for backend in "${backends[@]}"; do
  for case_name in "${cases[@]}"; do
    if [ "$case_name" = kill_campaign ]; then
      rounds=1
      export RESPDB_FAULT_KILLS=${count:-100} RESPDB_FAULT_DATALOGGERS=$dataloggers
    else
      rounds=${count:-3}
    fi
    for round in $(seq "$rounds"); do
      echo "==> $backend $case_name${count:+ ($round of $rounds)}"
      nice bash tests/faults/run_fault.sh "$bin" "$backend" "$case_name" | grep -v '^\s*Module :'
      status=${PIPESTATUS[0]}
      [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || failed+=("$backend/$case_name#$round")
    done
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "faults: failed: ${failed[*]}"
  exit 1
fi
echo "faults: every check passed"
