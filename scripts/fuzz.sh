#!/usr/bin/env bash
# Fuzzing: builds the fuzz targets of fuzz/ with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-fuzz/) and runs
# each in turn, or all at once.
#
#   scripts/fuzz.sh [--minutes N | --seconds N] [--together] [TARGET]…
#
# Every target runs unless some are named, each for N minutes (default 1).
# With --together the targets run at the same time, at the lowest priority
# (nice 19): a long campaign on a machine that does other work takes only the
# processors that it leaves idle.
# A target works on its corpus, build-fuzz/corpus/<target>, which is kept
# between runs, seeded with the files of examples/ and tests/ that it reads
# and with the keywords of fuzz/keywords.dict. An input on which a target
# crashes, leaks, takes over 30 s or 2 GB is written to
# fuzz/regressions/<target>/ and ends that target's run: fix the fault and
# commit the input with the fix, and the test suite replays it from then on.
# Inputs are kept to 8 KiB, which holds records of every kind and keeps the
# runs fast; the larger seeds are cut to that when mutated.
# Prints per target what it ran and covered; exits 1 when a target found a
# fault.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
  echo "usage: $0 [--minutes N | --seconds N] [--together] [TARGET]..." >&2
  exit 2
}

seconds=60
together=false
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; seconds=$(($2 * 60)); shift 2 ;;
    --seconds) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; seconds=$2; shift 2 ;;
    --together) together=true; shift ;;
    -*) usage ;;
    *) targets+=("$1"); shift ;;
  esac
done

install_missing
echo "==> building the fuzz targets in $root/build-fuzz"
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DRESPDB_FUZZ=ON -DRESPDB_TESTS=OFF \
  -DRESPDB_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)" --target fuzz-targets >/dev/null

fuzz_dir=$root/build-fuzz/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$fuzz_dir"/*.seeds; do targets+=("$(basename "$seeds" .seeds)"); done
fi
for target in "${targets[@]}"; do
  [ -x "$fuzz_dir/fuzz-$target" ] || { echo "fuzz: no target $target" >&2; usage; }
done

# The files named in the target's .seeds list (written by fuzz/CMakeLists.txt),
# once each, into build-fuzz/seeds/<target>.
collect_seeds() {
  local target=$1 seeds=$root/build-fuzz/seeds/$1 pattern names=() file
  rm -rf "$seeds"
  mkdir -p "$seeds"
  while read -r pattern; do
    [ -n "$pattern" ] && names+=(${names[@]:+-o} -name "$pattern")
  done <"$fuzz_dir/$target.seeds"
  find "$root/examples" "$root/tests" -type f \( "${names[@]}" \) -print0 |
    while IFS= read -r -d '' file; do
      cp "$file" "$seeds/$(sha1sum "$file" | cut -c1-40)"
    done
}

# The inputs libFuzzer wrote for the faults it found (crash-…, leak-…,
# timeout-…, oom-…). A machine busy with other work makes runs slow without
# any fault: the time limit of a run is generous, and a slow run is no fault.
faults_in() {
  find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

# The last figure that libFuzzer printed after `label`, or "-".
figure() {
  local value
  value=$(grep -o "$1 *[0-9]*" "$2" | tail -n 1 | grep -o '[0-9]*$' || true)
  echo "${value:--}"
}

logs=$root/build-fuzz/logs

# Runs the target for the given time; writes its summary line to
# logs/<target>.summary, and reports a fault it found.
fuzz_target() {
  local target=$1 corpus=$root/build-fuzz/corpus/$1 regressions=$root/fuzz/regressions/$1
  local log=$logs/$1.log before started status=0 ran found
  mkdir -p "$corpus" "$regressions" "$logs"
  collect_seeds "$target"
  before=$(faults_in "$regressions")

  echo "==> fuzzing $target for $seconds s (log: $log)"
  started=$(date +%s)
  "${run_as[@]}" "$fuzz_dir/fuzz-$target" -max_total_time="$seconds" -timeout=30 -report_slow_units=30 \
    -rss_limit_mb=2048 -max_len=8192 -dict="$root/fuzz/keywords.dict" -artifact_prefix="$regressions/" \
    -print_final_stats=1 "$corpus" "$root/build-fuzz/seeds/$target" "$regressions" >"$log" 2>&1 || status=$?
  ran=$(($(date +%s) - started))

  found=$(($(faults_in "$regressions") - before))
  printf '%-12s %6s s %12s runs %7s edges %6s features %4s found\n' "$target" "$ran" \
    "$(figure 'stat::number_of_executed_units:' "$log")" "$(figure 'cov:' "$log")" \
    "$(figure 'ft:' "$log")" "$found" >"$logs/$target.summary"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz: $target found a fault (status $status); the end of its log:" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

run_as=()
found_faults=()
if $together; then
  run_as=(nice -n 19)
  pids=()
  for target in "${targets[@]}"; do
    fuzz_target "$target" &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || found_faults+=("${targets[$i]}")
  done
else
  for target in "${targets[@]}"; do
    fuzz_target "$target" || found_faults+=("$target")
  done
fi

echo "==> fuzzing done"
for target in "${targets[@]}"; do
  printf '  %s' "$(cat "$logs/$target.summary")"
  echo
done
if [ ${#found_faults[@]} -gt 0 ]; then
  echo "fuzz: faults found by ${found_faults[*]}; their inputs are in fuzz/regressions/" >&2
  exit 1
fi
