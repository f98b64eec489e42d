#!/usr/bin/env bash
# respserve's web view in a real browser, on one backend: the example network
# and VLT2 loaded by the loaders, the service started on a free loopback
# port, and headless Chromium (driven by puppeteer-core from npm, the
# browser Debian's) opens every page of /respdb/ by its links (view.mjs); then
# the same for the files of `respserve --export`, opened from the file
# system. Every channel's plotted curve, read back from its page, must agree
# with the service's StationXML and the independent evaluator (view_check.py);
# the export's documents and curves are the service's answers.
# The screenshots stay in ARTEFACTS/view-BACKEND/ (default BIN_DIR/artefacts).
#
#   view.sh BIN_DIR sqlite|postgresql [ARTEFACTS]
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR sqlite|postgresql [ARTEFACTS]" "$@"
backend=$2
artefacts=${3:-$bin/artefacts}/view-$backend
label=respserve-view
command -v curl >/dev/null || { echo "curl is missing (Debian package curl)"; exit 1; }
browser=${RESPDB_CHROMIUM:-$(command -v chromium)} || true
[ -x "$browser" ] || { echo "chromium is missing (Debian package chromium)"; exit 1; }
export RESPDB_CHROMIUM=$browser

# puppeteer-core alone: it drives the browser installed and downloads none.
# Both backends' runs may start at once: one installs, the other waits.
modules=${RESPDB_NPM_DIR:-$repo/.cache}/puppeteer
mkdir -p "$modules"
exec 9>"$modules/.install.lock"
flock 9
if [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  (cd "$modules" && npm init -y >/dev/null &&
    npm install --no-audit --no-fund --loglevel=error puppeteer-core@24.34.0 >/dev/null) ||
    { echo "puppeteer-core cannot be installed"; exit 1; }
fi
flock -u 9
script=$modules/view.$$.mjs
cp "$here/view.mjs" "$script"

start_scratch respserve-view
use_backend "$scratch/respdb.db"
fresh_database
source "$here/lib.sh"
load_example_network
trap 'stop_servers; rm -f "$script"; remove_scratch' EXIT
start_server main
port=$port_main
code=$(curl -s -o "$scratch/response.xml" -w '%{http_code}' "http://127.0.0.1:$port/fdsnws/station/1/query?level=response")
[ "$code" = 200 ] || { fail "level=response: status $code"; finish; }

rm -rf "$artefacts"
# view PLACE START_URL: the browser's walk and the judgement of its plots.
view() {
  if node "$script" "$2" "$scratch/$1.json" "$artefacts/$1" >"$scratch/$1.out" 2>&1; then
    echo "[$backend] $1: $(tail -1 "$scratch/$1.out")"
  else
    fail "$1: the browser found"
    cat "$scratch/$1.out"
    return
  fi
  python3 "$here/view_check.py" "$scratch/response.xml" "$scratch/$1.json" >"$scratch/$1.check" 2>&1 ||
    fail "$1: the plots disagree: $(cat "$scratch/$1.check")"
  echo "[$backend] $1: $(tail -1 "$scratch/$1.check")"
}
view served "http://127.0.0.1:$port/respdb/"

"$bin/respserve" --export "$scratch/export" 2>"$scratch/export.err" || fail "--export: status $?: $(cat "$scratch/export.err")"
view exported "file://$scratch/export/index.html"
# The export's documents are the service's answers.
while read -r file target; do
  curl -s -o "$scratch/service.xml" "http://127.0.0.1:$port/fdsnws/station/1/query?$target"
  if [ -f "$scratch/export/$file" ]; then
    cmp -s <(grep -v '<Created>' "$scratch/service.xml") <(grep -v '<Created>' "$scratch/export/$file") ||
      fail "the export's $file is not the service's answer to $target"
  else
    fail "the export lacks $file: $(ls "$scratch/export" | head -20)"
  fi
done <<'EOF_DOCUMENTS'
networks.xml level=network
XN.xml net=XN&level=station
XN.VLT1.20040531T000000.xml net=XN&sta=VLT1&starttime=2004-05-31T00:00:01&endtime=2004-05-31T00:00:01&level=response
XN.VLT2.20090507T080000.xml net=XN&sta=VLT2&starttime=2009-05-07T08:00:01&endtime=2009-05-07T08:00:01&level=response
EOF_DOCUMENTS
cmp -s <(curl -s "http://127.0.0.1:$port/respdb/1/curves?net=XN&sta=VLT1&cha=BHZ&time=2004-05-31") \
  "$scratch/export/XN.VLT1..BHZ.20040531T000000.curves.json" || fail "the export's curves of XN.VLT1..BHZ are not the service's"
# An export that cannot be written fails, saying where; --export goes alone.
while IFS=$'\t' read -r expected message words; do
  read -ra arguments <<<"$words"
  status=0
  "$bin/respserve" "${arguments[@]}" 2>"$scratch/export.err" || status=$?
  [ "$status" = "$expected" ] && grep -qF "$message" "$scratch/export.err" ||
    fail "respserve $words: status $status, expected $expected with '$message': $(cat "$scratch/export.err")"
done <<EOF_EXPORT
1	respserve: cannot create /proc/respdb-view/static:	--export /proc/respdb-view
2	respserve: --export and --query do not go together	--export $scratch/again --query level=network
EOF_EXPORT
finish
