#!/usr/bin/env bash
# Corrections replaced in the stored example network and seen where they
# matter: in the StationXML document of a station epoch that uses the
# corrected record. For each case of `cases`, the example network is loaded
# afresh, one of its files corrected (a table file, or a FIR filter's
# coefficient file under coeff/), the loader run with --replace (it must end
# with the counts of the case: the corrected record replaced, in place), and
# respbuild's document of the epoch must validate, agree with the evaluator,
# hold the corrected value and draw no finding: nothing stored is left stale.
# A case may name several loaders, separated by commas: a correction that
# reaches the station epochs through another loader's records. Each runs with
# --replace in turn; the counts are those of the last.
#
#   run.sh BIN_DIR sqlite|postgresql
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR sqlite|postgresql" "$@"
backend=$2
label=replace
need_stationxml_tools

start_scratch replace-e2e
use_backend "$scratch/respdb.db"

# Runs one program in DIR; it must exit 0.
run_ok() {
  local dir=$1 status=0
  shift
  (cd "$dir" && PATH=$bin:$PATH "$bin/$1" "${@:2}") </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$* exited with status $status"
    cat "$scratch/stdout" "$scratch/stderr"
    return 1
  fi
}

# A field of the cases file without the blank on each side of it.
trimmed() { sed 's/^ //; s/ $//' <<<"$1"; }

while IFS='|' read -r loaders table edit counts epoch expected; do
  IFS=, read -ra loader_runs <<<"$loaders"
  read -ra loader_words <<<"${loader_runs[0]}"
  loader=${loader_words[0]}
  table=$(trimmed "$table")
  edit=$(trimmed "$edit")
  counts=$(trimmed "$counts")
  read -r on_day on_time <<<"$epoch"
  expected=$(trimmed "$expected")
  fresh_database
  example=$scratch/example-$loader
  rm -rf "$example"
  cp -R "$repo/examples" "$example"
  export RESPDB_COEFF_DIR=$example/coeff
  for run in curveload probeload condload recload stageload "siteload VLT1"; do
    read -ra words <<<"$run"
    run_ok "$example" "${words[@]}" || finish
  done
  sed -i "$edit" "$example/$table"
  for run in "${loader_runs[@]}"; do
    read -ra loader_words <<<"$run"
    run_ok "$example" "${loader_words[@]}" --replace || continue 2
  done
  grep -qx " Records : $counts" "$scratch/stdout" ||
    fail "${loader_words[*]} --replace after '$edit' did not end with $counts: $(tail -5 "$scratch/stdout")"
  echo "[$backend] ${loader_words[*]} --replace after '$edit' -> 0"
  mkdir -p "$scratch/documents"
  document=$scratch/documents/$loader.xml
  run_ok "$scratch/documents" respbuild -o "$document" VLT1.XN "$on_day" "$on_time" || continue
  if grep -v '^respbuild: wrote ' "$scratch/stderr" | grep -q .; then
    fail "respbuild found faults in the document after ${loader_words[*]} --replace:"
    cat "$scratch/stderr"
  fi
  check_stationxml "$document" "$loader.xml"
  grep -qF "$expected" "$document" || fail "the document after ${loader_words[*]} --replace lacks $expected"
done < <(grep -v '^#' "$here/cases" | grep .)

finish
