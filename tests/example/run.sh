#!/usr/bin/env bash
# The example network end to end on one backend, as scripts/setup.sh runs it:
# the loaders read examples/ into a fresh database in their order, epochrun
# starts the real respbuild for every epoch of the example station, and every
# document written must validate against the FDSN schema and agree with the
# independent evaluator. The example is clean: no run prints a finding, and
# `respbuild --check` on each epoch finds nothing.
#
#   run.sh BIN_DIR sqlite|postgresql
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR sqlite|postgresql" "$@"
backend=$2
label=example
need_stationxml_tools

# The station, its epochs and the channels of each: what VLT1.tbl describes.
station=VLT1.XN
epochs=("2004/05/31 00:00:00" "2009/05/07 08:00:00")
documents=(XN.VLT1.20040531T000000.xml XN.VLT1.20090507T080000.xml)
channels=(9 10)

start_scratch example-e2e
use_backend "$scratch/respdb.db"
fresh_database
example=$scratch/example
cp -R "$repo/examples" "$example"
export RESPDB_COEFF_DIR=$example/coeff

# Runs one program in DIR; it must exit 0. Its output stays in
# $scratch/stdout and $scratch/stderr.
run_ok() {
  local dir=$1 status=0
  shift
  (cd "$dir" && PATH=$bin:$PATH "$bin/$1" "${@:2}") </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$* exited with status $status"
    cat "$scratch/stdout" "$scratch/stderr"
    [ -f "$dir/Error.log" ] && cat "$dir/Error.log"
    return 1
  fi
  echo "[$backend] $* -> 0"
}

for run in curveload probeload condload recload stageload "siteload VLT1"; do
  read -ra words <<<"$run"
  run_ok "$example" "${words[@]}" || finish
done
# A clean run leaves Error.log with its opening newline alone.
grep -q . "$example/Error.log" && fail "the loaders reported in Error.log: $(cat "$example/Error.log")"

mkdir -p "$scratch/documents"
if run_ok "$scratch/documents" epochrun "$station" 2004/05/31 00:00:00 2012/07/18 00:00:00; then
  # respbuild prints on standard error only the line of each file it wrote:
  # any other line is a finding.
  expected=$(for i in "${!documents[@]}"; do echo "respbuild: wrote ${documents[i]} (${channels[i]} channels)"; done)
  if [ "$(cat "$scratch/stdout" "$scratch/stderr" | grep '^respbuild: ')" != "$expected" ] ||
    grep -v '^respbuild: wrote ' "$scratch/stderr" | grep -q .; then
    fail "epochrun's respbuild runs printed other than the files they wrote:"
    cat "$scratch/stdout" "$scratch/stderr"
  fi
fi
actual=$(cd "$scratch/documents" && ls -A | tr '\n' ' ' | sed 's/ $//')
[ "$actual" = "${documents[*]}" ] || fail "epochrun wrote '$actual', expected '${documents[*]}'"
for document in "${documents[@]}"; do
  [ -f "$scratch/documents/$document" ] && check_stationxml "$scratch/documents/$document" "$document"
done

# A clean check prints the one line that says so.
for i in "${!epochs[@]}"; do
  read -ra words <<<"${epochs[i]}"
  clean="respbuild: XN.VLT1 ${epochs[i]}: ${channels[i]} channels checked, nothing found"
  run_ok "$scratch/documents" respbuild --check "$station" "${words[@]}" &&
    { [ "$(cat "$scratch/stderr")" != "$clean" ] || [ -s "$scratch/stdout" ]; } && {
    fail "respbuild --check $station ${epochs[i]} printed:"
    cat "$scratch/stdout" "$scratch/stderr"
  }
done

finish
