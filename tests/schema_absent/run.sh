#!/usr/bin/env bash
# The runners that validate documents against the FDSN schema, which lies
# outside the repository (../shared/fdsn-station-1.2.xsd), copied into a tree
# where no such file stands beside the repository: each must be skipped
# (exit 77) and say why, before it builds or loads anything.
#
#   run.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
tree=$(mktemp -d "${TMPDIR:-/tmp}/respdb-schema-absent.XXXXXX")
trap 'rm -rf "$tree"' EXIT
failures=0

# Each runner with arguments of its form; it must stop before using them.
for runner in "respbuild/run.sh $tree /nonexistent-rows sqlite" "example/run.sh $tree sqlite"; do
  read -ra words <<<"$runner"
  mkdir -p "$tree/repo/tests/$(dirname "${words[0]}")"
  cp "$repo/tests/lib.sh" "$tree/repo/tests/lib.sh"
  cp "$repo/tests/${words[0]}" "$tree/repo/tests/${words[0]}"
  status=0
  output=$(bash "$tree/repo/tests/${words[0]}" "${words[@]:1}" 2>&1) || status=$?
  expected="SKIPPED: no FDSN StationXML schema at $tree/repo/../shared/fdsn-station-1.2.xsd (it is not part of the repository)"
  if [ "$status" != 77 ] || [ "$output" != "$expected" ]; then
    echo "FAIL ${words[0]}: exit status $status, output:"
    printf '%s\n' "$output"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "PASS schema_absent"
[ "$failures" -eq 0 ]
