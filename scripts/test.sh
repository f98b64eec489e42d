#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with warnings as
# errors, starts a throwaway PostgreSQL server, runs every test on SQLite and
# on PostgreSQL, then builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test again, and last runs every fuzz target for a short while
# (scripts/fuzz.sh), so that a fault a fuzzer finds in seconds never lands.
# The server is removed however the run ends. Exits non-zero when anything
# fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$root"

pg_dir=
stop_server() {
  [ -n "$pg_dir" ] || return 0
  echo "==> stopping the PostgreSQL test server"
  bash tests/pgserver.sh stop "$pg_dir" || rm -rf "$pg_dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# Settings of the caller's own database must not reach the tests.
unset RESPDB_CONNECT RESPDB_USER RESPDB_PASSWORD RESPDB_CONFIG RESPDB_COEFF_DIR
unset RESPDB_TEST_PG_CONNECT RESPDB_TEST_PG_PASSWORD

install_missing || exit 1
build build-test -DRESPDB_WERROR=ON || exit 1

if [ -f tests/pgserver.sh ]; then
  echo "==> starting a PostgreSQL test server"
  pg_dir=$(mktemp -d /tmp/respdb-pg.XXXXXX)
  if ! RESPDB_TEST_PG_CONNECT=$(bash tests/pgserver.sh start "$pg_dir"); then
    echo "test: the PostgreSQL test server did not start" >&2
    exit 1
  fi
  RESPDB_TEST_PG_PASSWORD=$(cat "$pg_dir/password")
  export RESPDB_TEST_PG_CONNECT RESPDB_TEST_PG_PASSWORD
  echo "    $RESPDB_TEST_PG_CONNECT"
else
  echo "==> tests/pgserver.sh is missing: the PostgreSQL tests are skipped"
fi

failed=()
run_tests() {
  echo "==> ctest in $1"
  ctest --test-dir "$root/$1" -j "$(nproc)" --output-on-failure --timeout 300 || failed+=("$1")
}

run_tests build-test
# The benchmark has no tests: the sanitized build leaves it out.
build build-sanitize -DRESPDB_SANITIZE=ON -DRESPDB_BENCH=OFF || exit 1
run_tests build-sanitize

# Long enough for a fuzzer to get past the seeds into its own inputs; the
# long campaigns are scripts/fuzz.sh --minutes N.
bash scripts/fuzz.sh --seconds 20 || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "test: tests failed in ${failed[*]}"
  exit 1
fi
echo "test: all tests passed"
