#!/usr/bin/env bash
# respserve end to end on one backend: the example network and VLT2 (the
# example station again, with location codes) loaded by the loaders, then
# the service started on a free loopback port. Its text answers are compared
# line by line with expected/, every XML answer is validated against the
# FDSN schema, seisplotjs's StationQuery reads every level, the bad requests
# of `bad_requests` get their status and error body, --query gives what HTTP
# gives, a second process on the same database answers alike, repeated
# queries are answered alike, kept and tagged until a loader commits, clients asking
# while siteload commits new stations always get whole answers, and SIGTERM
# ends the service with status 0.
#
#   run.sh BIN_DIR sqlite|postgresql
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
runner_arguments "BIN_DIR sqlite|postgresql" "$@"
backend=$2
label=respserve
need_stationxml_tools
command -v curl >/dev/null || { echo "curl is missing (Debian package curl)"; exit 1; }

start_scratch respserve-e2e
use_backend "$scratch/respdb.db"
fresh_database
source "$here/lib.sh"
load_example_network
trap 'stop_servers; remove_scratch' EXIT

# The path of a target: under /fdsnws/station/1/, or from the root when it
# starts with /.
target_path() { case $1 in /*) echo "$1" ;; *) echo "/fdsnws/station/1/$1" ;; esac; }

# fetch PORT TARGET OUT [METHOD [BODY]]: sets `code`.
fetch() {
  local port=$1 target=$2 out=$3 method=${4:-GET} body=${5:-}
  local url=http://127.0.0.1:$port$(target_path "$target")
  if [ "$method" = POST ]; then
    code=$(printf '%b' "$body" | curl -s -o "$out" -w '%{http_code}' --data-binary @- "$url")
  else
    code=$(curl -s -o "$out" -w '%{http_code}' -X "$method" "$url")
  fi
}

start_server main --access-log "$scratch/access.log"
port=$port_main

# Text answers, line by line.
while read -r name target; do
  [[ $name =~ ^(#|$) ]] && continue
  fetch "$port" "$target" "$scratch/$name.txt"
  [ "$code" = 200 ] || fail "$target: status $code"
  diff -u --label "expected/$name.txt" --label "$target" "$here/expected/$name.txt" "$scratch/$name.txt" ||
    fail "$target: the text answer differs"
done <<'EOF_TEXT'
network query?level=network&format=text
stations query?format=text
channels query?sta=VLT2&loc=00,--&cha=?HZ,LK?&level=channel&format=text
EOF_TEXT

# POST: the union of the selection lines.
fetch "$port" query "$scratch/post.txt" POST 'level=channel\nformat=text\nXN VLT1 -- LHZ 2009-01-01 *\nXN VLT2 10 B?N * 2005-01-01T00:00:00\n'
[ "$code" = 200 ] || fail "POST: status $code"
diff -u --label expected/post.txt --label POST "$here/expected/post.txt" "$scratch/post.txt" || fail "POST: the text answer differs"

# XML at every level validates; at level response the sensitivities agree with the stages.
for level in network station channel response; do
  fetch "$port" "query?level=$level" "$scratch/$level.xml"
  [ "$code" = 200 ] || fail "level=$level: status $code"
  xmllint --noout --schema "$xsd" "$scratch/$level.xml" 2>"$scratch/xmllint.out" ||
    fail "level=$level does not validate: $(cat "$scratch/xmllint.out")"
done
check_stationxml "$scratch/response.xml" "level=response"
fetch "$port" "query?net=XN&sta=VLT1&level=response&startafter=2009-01-01" "$scratch/epoch.xml"
grep -c '<Channel ' "$scratch/epoch.xml" | grep -qx 10 || fail "the 2009 epoch of VLT1 does not hold its 10 channels"
grep -q '<Channel code="HHZ" locationCode="00"' "$scratch/response.xml" || fail "no channel at location 00"

# The response curves of every channel epoch, asked at its start, agree with
# the stages of the answer at level response.
mkdir -p "$scratch/curves"
fetch "$port" "query?level=channel&format=text" "$scratch/channel-epochs.txt"
while IFS='|' read -r net sta loc cha _ _ _ _ _ _ _ _ _ _ _ start _; do
  fetch "$port" "/respdb/1/curves?net=$net&sta=$sta&loc=${loc:---}&cha=$cha&time=$start" "$scratch/curves/$net.$sta.$loc.$cha.$start.json"
  [ "$code" = 200 ] || fail "the curves of $net.$sta.$loc.$cha at $start: status $code"
done < <(tail -n +2 "$scratch/channel-epochs.txt")
python3 "$repo/tests/respbuild/evaluate.py" --curves "$scratch/response.xml" "$scratch"/curves/*.json >"$scratch/curves.out" 2>&1 ||
  fail "the curves disagree with the independent evaluation: $(grep -v 'the curves agree' "$scratch/curves.out")"
echo "[$backend] $(grep -c 'the curves agree' "$scratch/curves.out") channel epochs' curves agree"

# --query: the same answer; --output written whole; no data and bad queries.
"$bin/respserve" --query 'format=text' >"$scratch/cli.txt" 2>"$scratch/cli.err" || fail "--query: status $?"
cmp -s "$scratch/cli.txt" "$scratch/stations.txt" || fail "--query answers otherwise than HTTP"
"$bin/respserve" --query 'sta=VLT2&level=response' --output "$scratch/out.xml" || fail "--output: status $?"
check_stationxml "$scratch/out.xml" "--output"
echo keep >"$scratch/kept.xml"
status=0
"$bin/respserve" --query 'net=ZZ' --output "$scratch/kept.xml" 2>"$scratch/cli.err" || status=$?
[ "$status" = 3 ] || fail "--query without a match: status $status, expected 3"
[ "$(cat "$scratch/kept.xml")" = keep ] || fail "--query without a match touched its --output file"
status=0
"$bin/respserve" --query 'level=everything' 2>"$scratch/cli.err" || status=$?
[ "$status" = 2 ] || fail "a bad --query: status $status, expected 2"
head -1 "$scratch/cli.err" | grep -qx 'Error 400: Bad Request' || fail "a bad --query: $(head -1 "$scratch/cli.err")"

# The bad requests.
while IFS=$'\t' read -r status method target detail body; do
  [[ $status =~ ^(#|$) ]] && continue
  fetch "$port" "$target" "$scratch/bad.txt" "$method" "$body"
  [ "$code" = "$status" ] || { fail "$method $target: status $code, expected $status"; continue; }
  [ "$(sed -n 3p "$scratch/bad.txt")" = "$detail" ] || fail "$method $target: detail '$(sed -n 3p "$scratch/bad.txt")'"
  head -1 "$scratch/bad.txt" | grep -q "^Error $status: " || fail "$method $target: first line '$(head -1 "$scratch/bad.txt")'"
  grep -qx "$method $(target_path "${target%%\?*}").*" "$scratch/bad.txt" || fail "$method $target: the request is not named"
done <"$here/bad_requests"
fetch "$port" "query?net=ZZ" "$scratch/none.txt"
[ "$code" = 204 ] && [ ! -s "$scratch/none.txt" ] || fail "no match: status $code, expected 204 and no body"
long=$(printf 'sta=%09000d' 0)
fetch "$port" "query?$long" "$scratch/bad.txt"
[ "$code" = 414 ] || fail "a 9000-byte query: status $code, expected 414"
head -c 1100000 /dev/zero | tr '\0' x >"$scratch/big.body"
code=$(curl -s -o "$scratch/bad.txt" -w '%{http_code}' --data-binary @"$scratch/big.body" "http://127.0.0.1:$port/fdsnws/station/1/query")
[ "$code" = 413 ] || fail "a 1.1 MB POST body: status $code, expected 413"
for target in version application.wadl ""; do
  fetch "$port" "$target" "$scratch/page"
  [ "$code" = 200 ] || fail "/fdsnws/station/1/$target: status $code"
done
xmllint --noout "$scratch/page" 2>/dev/null && fail "the service page is not HTML"
fetch "$port" version "$scratch/page"
[ "$(cat "$scratch/page")" = 1.1.0 ] || fail "version: $(cat "$scratch/page")"
grep -q '"GET /fdsnws/station/1/query?level=network&format=text" 200 ' "$scratch/access.log" ||
  fail "the access log lacks its line: $(head -3 "$scratch/access.log")"

# A real client at every level.
modules=$(bash "$repo/tests/respbuild/seisplotjs.sh" --install) || { fail "seisplotjs cannot be installed"; finish; }
cp "$here/stationquery.mjs" "$modules/stationquery.$$.mjs"
# (seisplotjs announces every fetch on standard output.)
if node "$modules/stationquery.$$.mjs" "$port" >"$scratch/seisplotjs.out" 2>&1; then
  grep -v '^attempt to fetch ' "$scratch/seisplotjs.out" >"$scratch/seisplotjs.txt"
  diff -u --label expected/seisplotjs.txt --label seisplotjs "$here/expected/seisplotjs.txt" "$scratch/seisplotjs.txt" ||
    fail "seisplotjs found otherwise"
else
  fail "seisplotjs failed: $(cat "$scratch/seisplotjs.out")"
fi
rm -f "$modules/stationquery.$$.mjs"

# A second process on the same database answers alike; one that allows no
# time at all answers 503.
start_server second
fetch "$port_second" "query?sta=VLT2&level=response" "$scratch/second.xml"
grep -v '<Created>' "$scratch/second.xml" >"$scratch/second.cmp"
grep -v '<Created>' "$scratch/out.xml" >"$scratch/first.cmp"
cmp -s "$scratch/first.cmp" "$scratch/second.cmp" || fail "two processes answer otherwise"
start_server hurried --time-limit 0.000001
fetch "$port_hurried" "query?level=station" "$scratch/bad.txt"
[ "$code" = 503 ] && head -1 "$scratch/bad.txt" | grep -qx 'Error 503: Service Unavailable' ||
  fail "an answer past the time limit: status $code"

# Repeated queries: the same body and ETag; the answer is kept the second
# time and handed over from the cache the third, each byte as made;
# If-None-Match with the tag answers 304 alone; once a loader commits, the
# tag changes and the answer, kept before, shows the change.
# tagged PORT TARGET OUT [IF_NONE_MATCH]: sets `code` and `etag`.
tagged() {
  rm -f "$3"  # curl writes no file for an empty body
  code=$(curl -s -o "$3" -D "$3.head" -w '%{http_code}' ${4:+-H "If-None-Match: $4"} \
    "http://127.0.0.1:$1/fdsnws/station/1/$2")
  etag=$(sed -n 's/^[Ee][Tt][Aa][Gg]: *\("[^"]*"\).*/\1/p' "$3.head")
}
for target in "query?level=station" "query?level=response" "query?sta=VLT2&level=channel&format=text"; do
  tagged "$port" "$target" "$scratch/again.1"
  first=$etag
  for n in 2 3; do
    tagged "$port" "$target" "$scratch/again.$n"
    [ "$code" = 200 ] && [ -n "$first" ] && [ "$etag" = "$first" ] ||
      fail "$target asked $n times: status $code, tags '$first' and '$etag'"
    cmp -s <(grep -v '<Created>' "$scratch/again.1") <(grep -v '<Created>' "$scratch/again.$n") ||
      fail "$target asked $n times: the bodies differ"
  done
  tagged "$port" "$target" "$scratch/again.4" "$first"
  [ "$code" = 304 ] && [ ! -s "$scratch/again.4" ] || fail "$target with If-None-Match: status $code, expected 304 and no body"
  tagged "$port" "$target" "$scratch/again.4" '"0000000000000000"'
  [ "$code" = 200 ] && [ -s "$scratch/again.4" ] || fail "$target with another tag: status $code, expected 200"
done
for nodata in 204 404; do
  for n in 1 2 3; do
    tagged "$port" "query?net=ZZ&nodata=$nodata" "$scratch/none.$n"
    [ "$code" = "$nodata" ] || fail "no match asked $n times with nodata=$nodata: status $code"
  done
  [ "$nodata" = 204 ] && [ -s "$scratch/none.3" ] && fail "no match asked again: a body with 204"
  [ "$nodata" = 404 ] && ! head -1 "$scratch/none.3" | grep -qx 'Error 404: Not Found' &&
    fail "no match asked again with nodata=404: '$(head -1 "$scratch/none.3")'"
done
for n in 1 2; do tagged "$port" "query?level=station&format=text" "$scratch/before.txt"; done
before=$etag
sed -e "s/^SCODE  VLT1 /SCODE  VLT7 /" "$example/VLT1.tbl" >"$example/VLT7.tbl"
(cd "$example" && "$bin/siteload" VLT7) >"$scratch/load.out" 2>&1 || fail "siteload VLT7"
tagged "$port" "query?level=station&format=text" "$scratch/after.txt" "$before"
[ "$code" = 200 ] && [ -n "$etag" ] && [ "$etag" != "$before" ] ||
  fail "after siteload: status $code, tag '$etag' (before '$before')"
grep -q '^XN|VLT7|' "$scratch/after.txt" || fail "after siteload: the new station is not in the answer"
tagged "$port" "query?level=station&format=text" "$scratch/after.txt"
grep -q '^XN|VLT7|' "$scratch/after.txt" || fail "after siteload, asked again: the new station is not in the answer"

# Consistency: clients ask while siteload commits station after station; each
# answer holds every epoch whole (9 channels in the first, 10 in the second).
for n in 3 4 5 6; do
  sed -e "s/^SCODE  VLT1 /SCODE  VLT$n /" "$example/VLT1.tbl" >"$example/VLT$n.tbl"
done
client() {
  local i=0
  while [ ! -e "$scratch/loaded" ]; do
    i=$((i + 1))
    curl -sf -o "$scratch/answer.$1.$i" "http://127.0.0.1:$port/fdsnws/station/1/query?level=channel&format=text" ||
      echo "request $i failed" >>"$scratch/client.$1"
  done
}
client 1 & client_1=$!
client 2 & client_2=$!
for n in 3 4 5 6; do
  (cd "$example" && "$bin/siteload" "VLT$n") >"$scratch/load.out" 2>&1 || fail "siteload VLT$n"
done
touch "$scratch/loaded"
wait "$client_1" "$client_2"
[ -e "$scratch/client.1" ] || [ -e "$scratch/client.2" ] && fail "requests failed: $(cat "$scratch"/client.*)"
answers=0
for answer in "$scratch"/answer.*; do
  answers=$((answers + 1))
  awk -F'|' 'NR == 1 { next } NF != 17 { bad = 1 }
             { n[$2 " " $16]++ }
             END { for (k in n) if (n[k] != (k ~ /2004-05-31/ ? 9 : 10)) bad = 1; exit bad }' "$answer" ||
    fail "an answer during the loads is not whole: $answer"
done
[ "$answers" -gt 0 ] || fail "no answer during the loads"
echo "[$backend] $answers answers during the loads, every one whole"

# SIGTERM: the service finishes and exits 0.
kill -TERM "$pid_main"
status=0
wait "$pid_main" || status=$?
[ "$status" = 0 ] || fail "after SIGTERM: status $status"
grep -q 'respserve: stopped' "$scratch/main.err" || fail "no 'stopped' after SIGTERM: $(cat "$scratch/main.err")"
finish
