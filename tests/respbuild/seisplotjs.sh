#!/usr/bin/env bash
# seisplotjs.sh DIR: seisplotjs, installed from npm, reads every document of
# DIR without a polynomial, and must find the channel codes, stage counts and
# sensitivities that the documents hold (as Python's own XML parser reads
# them).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
modules=${RESPDB_NPM_DIR:-$here/../../.cache/seisplotjs}
mkdir -p "$modules"
if [ ! -d "$modules/node_modules/seisplotjs" ] || [ ! -d "$modules/node_modules/@xmldom/xmldom" ]; then
  (cd "$modules" && npm init -y >/dev/null &&
    npm install --no-audit --no-fund --loglevel=error seisplotjs@3.2.2 @xmldom/xmldom@0.9 >/dev/null)
fi
cp "$here/seisplotjs.mjs" "$modules/read.mjs"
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
