#!/usr/bin/env bash
# The benchmark: builds in Release (build-bench/), generates a large synthetic
# network, starts a throwaway PostgreSQL server, times the loaders against the
# raw insert limit on SQLite and on that server, how a loader's cost grows with
# the database and its memory with the file, and respbuild and epochrun; then
# removes the server and the scratch files however the run ends, and adds the
# run's figures to bench/results/YYYY-MM-DD.md. See bench/README.md.
#
#   scripts/bench.sh [--modules N] [--stages N] [--polynomials N] [--coefficients N] [--taps N] [--stations N]
#                    [--only SECTION]… [--repeat N] [--base-rows N] [--memory-modules N]
#                    [--results FILE | --no-results]
#
# SECTION is a loader (recload, probeload, condload, stageload, siteload) or
# one of scaling, memory, respbuild, epochrun, service; without --only,
# everything runs. service (scripts/bench-service.sh) times respserve over
# HTTP on 127.0.0.1 with wrk against nginx serving the same bytes.
# The sizes go to respdb-bench-generate, --only and --repeat (default 3) to the
# harnesses. A caller that sets RESPDB_BENCH_PG_CONNECT (and
# RESPDB_BENCH_PG_PASSWORD) names a scratch database of its own instead, which
# the benchmark empties.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
  echo "usage: $0 [--modules N] [--stages N] [--polynomials N] [--coefficients N] [--taps N] [--stations N]" >&2
  echo "          [--only SECTION]... [--repeat N] [--base-rows N] [--memory-modules N]" >&2
  echo "          [--results FILE | --no-results]" >&2
  echo "SECTION: recload probeload condload stageload siteload scaling memory respbuild epochrun service" >&2
  exit 2
}

command_line="scripts/bench.sh $*"
generate_options=()
harness_options=()
scale_options=()
sections=()
repeat=3
results=$root/bench/results/$(date -u +%F).md
while [ $# -gt 0 ]; do
  case $1 in
    --modules | --stages | --polynomials | --coefficients | --taps | --stations) generate_options+=("$1" "${2:?$1 needs a number}"); shift 2 ;;
    --base-rows | --memory-modules) scale_options+=("$1" "${2:?$1 needs a number}"); shift 2 ;;
    --only)
      case ${2:-} in
        recload | probeload | condload | stageload | siteload | scaling | memory | respbuild | epochrun | service) sections+=("$2") ;;
        *) usage ;;
      esac
      shift 2 ;;
    --repeat) repeat=${2:?--repeat needs a number}; shift 2 ;;
    --results) results=${2:?--results needs a file}; shift 2 ;;
    --no-results) results=; shift ;;
    *) usage ;;
  esac
done

# wanted SECTION…: whether any of them runs.
wanted() {
  [ ${#sections[@]} -eq 0 ] && return 0
  local s w
  for s in "${sections[@]}"; do for w in "$@"; do [ "$s" = "$w" ] && return 0; done; done
  return 1
}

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

load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
# The commit the programs are built from, taken before the build.
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$root" diff --quiet HEAD -- 2>/dev/null || commit="$commit (with uncommitted changes)"
build build-bench -DCMAKE_BUILD_TYPE=Release -DRESPDB_TESTS=OFF >/dev/null
work=$(mktemp -d /tmp/respdb-bench.XXXXXX)
output=$work/output.txt
bench=$root/build-bench/bench

# The loaders' sections take the whole generated network; respbuild and
# epochrun their station epochs alone; scaling and memory write their own files.
if wanted recload probeload condload stageload siteload; then
  "$bench/respdb-bench-generate" "${generate_options[@]}" "$work/data"
else
  parts=()
  if wanted respbuild epochrun; then parts+=(--only respbuild); fi
  if wanted service; then parts+=(--only site); fi
  if [ ${#parts[@]} -gt 0 ]; then "$bench/respdb-bench-generate" "${generate_options[@]}" "${parts[@]}" "$work/data"; fi
fi

if ! wanted recload probeload condload stageload siteload scaling respbuild epochrun; then
  : # SQLite only
elif [ -n "${RESPDB_BENCH_PG_CONNECT:-}" ]; then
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

status=0
# run HARNESS ARGUMENT…: its output on the console and kept for the results
# file; what the programs it runs say on standard error only on the console.
run() {
  "$@" | tee -a "$output" || status=1
}

# siteload has a harness of its own; the others share respdb-bench.
for loader in recload probeload condload stageload; do
  if [ ${#sections[@]} -gt 0 ] && wanted "$loader"; then harness_options+=(--only "$loader"); fi
done
if [ ${#sections[@]} -eq 0 ] || [ ${#harness_options[@]} -gt 0 ]; then
  run "$bench/respdb-bench" --data "$work/data" --work "$work/scratch" --repeat "$repeat" "${harness_options[@]}"
fi
if wanted siteload; then
  run "$bench/respdb-bench-siteload" --data "$work/data/site" --work "$work/siteload" --repeat "$repeat"
fi
scale_sections=()
for section in scaling memory; do
  if wanted "$section"; then scale_sections+=(--section "$section"); fi
done
if [ ${#scale_sections[@]} -gt 0 ]; then
  run "$bench/respdb-bench-scale" --work "$work/scale" --repeat "$repeat" "${scale_sections[@]}" "${scale_options[@]}"
fi
respbuild_sections=()
for section in respbuild epochrun; do
  if wanted "$section"; then respbuild_sections+=(--section "$section"); fi
done
if [ ${#respbuild_sections[@]} -gt 0 ]; then
  run "$bench/respdb-bench-respbuild" --data "$work/data/respbuild" --work "$work/respbuild" --repeat "$repeat" \
    "${respbuild_sections[@]}"
fi

if wanted service; then
  run bash "$root/scripts/bench-service.sh" "$root/build-bench" "$work/data/site" "$work/service"
fi

# The results of the day: one block per run, with what a reader needs to set
# it against another: the commit, the machine and how busy it was.
if [ -n "$results" ]; then
  mkdir -p "$(dirname "$results")"
  [ -s "$results" ] || printf '# Benchmark results of %s\n\nEach block is one run of scripts/bench.sh. Read the ratios: rows per second\nand seconds depend on the machine and on what else ran on it (the load average).\n' "$(date -u +%F)" >"$results"
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  memory=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
  {
    printf '\n## %s UTC: `%s`\n\n' "$(date -u +%H:%M)" "$command_line"
    printf -- '- commit %s on branch %s\n' "$commit" "$(git -C "$root" rev-parse --abbrev-ref HEAD 2>/dev/null || echo unknown)"
    printf -- '- machine: %s, %s cores, %s, %s\n' "$cpu" "$(nproc)" "$memory" "$(uname -sr)"
    printf -- '- load average (1, 5, 15 min): %s at the start, %s at the end\n' "$load_at_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf -- '- exit status %s\n\n```text\n' "$status"
    cat "$output"
    printf '```\n'
  } >>"$results"
  echo "==> figures added to $results"
fi
exit "$status"
