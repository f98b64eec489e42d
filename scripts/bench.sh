#!/usr/bin/env bash
# The benchmark: builds in Release (build-bench/), generates a large synthetic
# network, starts a throwaway PostgreSQL server, times the loaders against the
# raw insert limit on SQLite and on that server, and removes the server and
# the scratch files however the run ends. See bench/README.md.
#
#   scripts/bench.sh [--modules N] [--stages N] [--polynomials N] [--coefficients N] [--taps N]
#                    [--only LOADER]… [--repeat N]
#
# The sizes go to respdb-bench-generate, --only and --repeat (default 3) to
# respdb-bench. A caller that sets RESPDB_BENCH_PG_CONNECT (and
# RESPDB_BENCH_PG_PASSWORD) names a scratch database of its own instead, which
# the benchmark empties.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

generate_options=()
harness_options=()
repeat=3
while [ $# -gt 0 ]; do
  case $1 in
    --modules | --stages | --polynomials | --coefficients | --taps) generate_options+=("$1" "${2:?$1 needs a number}"); shift 2 ;;
    --only) harness_options+=("$1" "${2:?--only needs a loader}"); shift 2 ;;
    --repeat) repeat=${2:?--repeat needs a number}; shift 2 ;;
    *) echo "usage: $0 [--modules N] [--stages N] [--polynomials N] [--coefficients N] [--taps N] [--only LOADER]... [--repeat N]" >&2; exit 2 ;;
  esac
done

work=
pg_dir=
clean_up() {
  if [ -n "$pg_dir" ]; then bash "$root/tests/pgserver.sh" stop "$pg_dir" || rm -rf "$pg_dir"; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# Settings of the caller's own database must not reach the loaders.
unset RESPDB_CONNECT RESPDB_PASSWORD RESPDB_CONFIG RESPDB_COEFF_DIR

build build-bench -DCMAKE_BUILD_TYPE=Release -DRESPDB_TESTS=OFF >/dev/null
work=$(mktemp -d /tmp/respdb-bench.XXXXXX)
"$root/build-bench/bench/respdb-bench-generate" "${generate_options[@]}" "$work/data"

if [ -n "${RESPDB_BENCH_PG_CONNECT:-}" ]; then
  echo "==> PostgreSQL: $RESPDB_BENCH_PG_CONNECT (given by the caller)"
elif [ -f "$root/tests/pgserver.sh" ]; then
  echo "==> starting a throwaway PostgreSQL server"
  unset RESPDB_USER
  pg_dir=$(mktemp -d /tmp/respdb-benchpg.XXXXXX)
  RESPDB_BENCH_PG_CONNECT=$(bash "$root/tests/pgserver.sh" start "$pg_dir")
  RESPDB_BENCH_PG_PASSWORD=$(cat "$pg_dir/password")
  export RESPDB_BENCH_PG_CONNECT RESPDB_BENCH_PG_PASSWORD
else
  echo "==> tests/pgserver.sh is missing: PostgreSQL is not measured"
fi

"$root/build-bench/bench/respdb-bench" --data "$work/data" --work "$work/scratch" --repeat "$repeat" \
  "${harness_options[@]}"
