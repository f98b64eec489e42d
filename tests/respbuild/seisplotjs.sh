#!/usr/bin/env bash
# seisplotjs.sh DIR: seisplotjs, installed from npm, reads every document of
# DIR without a polynomial, and must find the channel codes, stage counts and
# sensitivities that the documents hold (as Python's own XML parser reads
# them). seisplotjs.sh --install: installs it and prints the folder where a
# script beside its load.mjs finds it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
modules=${RESPDB_NPM_DIR:-$here/../../.cache/seisplotjs}
mkdir -p "$modules"
# The runs of both backends may start here at once: one installs, the other
# waits for it rather than reading a half-written node_modules.
exec 9>"$modules/.install.lock"
flock 9
if [ ! -d "$modules/node_modules/seisplotjs" ] || [ ! -d "$modules/node_modules/@xmldom/xmldom" ]; then
  (cd "$modules" && npm init -y >/dev/null &&
    npm install --no-audit --no-fund --loglevel=error seisplotjs@3.2.2 @xmldom/xmldom@0.9 >/dev/null)
fi
flock -u 9
# Replaced whole, so that a run reading them never sees them half copied.
cp "$here/seisplotjs_load.mjs" "$modules/load.mjs.$$" && mv -f "$modules/load.mjs.$$" "$modules/load.mjs"
if [ "$1" = --install ]; then
  cd "$modules" && pwd
  exit 0
fi
cp "$here/seisplotjs.mjs" "$modules/read.mjs.$$" && mv -f "$modules/read.mjs.$$" "$modules/read.mjs"
documents=()
for file in "$1"/*.xml; do
  grep -q '<InstrumentPolynomial>' "$file" || documents+=("$file")
done
[ ${#documents[@]} -gt 0 ] || { echo "no document to read"; exit 1; }
node "$modules/read.mjs" "${documents[@]}" >"$1/seisplotjs.txt"
python3 "$here/evaluate.py" --summary "${documents[@]}" >"$1/python.txt"
if ! diff -u --label python --label seisplotjs "$1/python.txt" "$1/seisplotjs.txt"; then
  exit 1
fi
echo "seisplotjs read ${#documents[@]} documents, $(wc -l <"$1/python.txt") channels, as written"
