#!/usr/bin/env bash
# The service section of the benchmark: respserve on the generated station
# network loaded into SQLite, against nginx serving the very same bytes from
# files, both on the loopback interface and driven by wrk. Called by
# scripts/bench.sh; prints the figures on standard output.
#
#   scripts/bench-service.sh PROGRAMS SITE_DATA WORK
#
# PROGRAMS holds the built programs, SITE_DATA the generated site network
# (network.tbl and the hardware it attaches), WORK is a scratch directory of
# this run (removed by the caller). Nothing is sent anywhere but 127.0.0.1.
set -euo pipefail

programs=$(realpath "${1:?programs directory}")
data=$(realpath "${2:?site data directory}")
work=${3:?work directory}
mkdir -p "$work"
work=$(realpath "$work")

seconds_per_measurement=3
connection_counts=(1 16 64)

respserve_pid=
nginx_pid=
stop_servers() {
  if [ -n "$respserve_pid" ]; then kill "$respserve_pid" 2>/dev/null || true; wait "$respserve_pid" 2>/dev/null || true; fi
  respserve_pid=
}
stop_nginx() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=
}
trap 'stop_servers; stop_nginx' EXIT

export RESPDB_CONNECT=sqlite:$work/service.db RESPDB_CONFIG=/dev/null RESPDB_COEFF_DIR=coeff

# The network, loaded as siteload's own section loads it.
(
  cd "$data"
  "$programs/respdb-init" >/dev/null
  for program in probeload condload recload stageload; do "$programs/$program" >/dev/null; done
  "$programs/siteload" network >/dev/null
)

declare -A query=(
  [station]='level=station&format=text'
  [channel]='net=XB&level=channel'
  [response]='net=XB&sta=S00001&level=response'
)
names=(station channel response)
large_query='net=XB&level=response'

mkdir -p "$work/www" "$work/nginx/logs"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_respserve: a fresh process on a free loopback port, with a thread for
# each core as nginx has a worker for each; sets respserve_pid and
# respserve_port.
start_respserve() {
  "$programs/respserve" --listen 127.0.0.1:0 --access-log /dev/null --threads "$(nproc)" 2>"$work/respserve.err" &
  respserve_pid=$!
  respserve_port=
  for _ in $(seq 100); do
    respserve_port=$(sed -n 's/^respserve: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/respserve.err")
    [ -n "$respserve_port" ] && return 0
    sleep 0.1
  done
  echo "respserve did not start: $(cat "$work/respserve.err")" >&2
  return 1
}

start_nginx() {
  nginx_port=$(free_port)
  # The workers run as the caller (root too): the scratch directory is private.
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
user $(id -un) $(id -gn);
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
EOF
  /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/station" && return 0
    sleep 0.1
  done
  echo "nginx did not start: $(cat "$work/nginx/logs/error.log")" >&2
  return 1
}

# measure URL CONNECTIONS SECONDS: "requests/s median p99" of wrk's run
# ("none" when not one answer came back within the run).
measure() {
  local url=$1 connections=$2 seconds=$3 threads=2 report
  [ "$connections" -lt "$threads" ] && threads=$connections
  report=$(wrk -t "$threads" -c "$connections" -d "${seconds}s" --timeout 30s --latency "$url")
  if grep -q '^ *0 requests in' <<<"$report"; then
    echo "none - -"
    return 0
  fi
  if grep -q 'Non-2xx' <<<"$report"; then
    echo "wrk on $url: answers other than 200: $report" >&2
    return 1
  fi
  awk '/Requests\/sec:/ { rate = $2 }
       $1 == "50%" { median = $2 }
       $1 == "99%" { p99 = $2 }
       END { printf "%s %s %s\n", rate, median, p99 }' <<<"$report"
}

# nginx serves each answer as respserve sent it (its first, uncached one).
start_respserve
for name in "${names[@]}"; do
  curl -sf -o "$work/www/$name" "http://127.0.0.1:$respserve_port/fdsnws/station/1/query?${query[$name]}"
done
stop_servers
start_nginx
echo
echo "## service: respserve (SQLite) against nginx serving the same bytes"
echo
echo "wrk on 127.0.0.1, each query repeated (a fresh respserve for each query, with a thread for each of the"
echo "$(nproc) cores, as nginx has a worker for each): respserve keeps an answer the second time it is asked and"
echo "answers it from its cache from then on, unless it is over a quarter of the cache (32 MiB), which is made"
echo "afresh every time. A run lasts ${seconds_per_measurement} s, or if longer three times one answer's time for each"
echo "connection a core has to serve (at most 20 s); \"none\": not one answer came back within the run."
echo
printf '%-10s %10s %6s %5s %12s %10s %10s %12s %10s %10s %8s\n' query bytes conns s 'respserve/s' median p99 'nginx/s' median p99 ratio
for name in "${names[@]}"; do
  start_respserve
  service_url="http://127.0.0.1:$respserve_port/fdsnws/station/1/query?${query[$name]}"
  # The first answer is made, the second made and kept; both must be the
  # bytes nginx serves.
  single=$(curl -sf -o "$work/check" -w '%{time_total}' "$service_url")
  curl -sf -o "$work/check.kept" "$service_url"
  for answer in "$work/check" "$work/check.kept"; do
    cmp -s <(grep -v '<Created>' "$answer") <(grep -v '<Created>' "$work/www/$name") ||
      { echo "respserve's answers to ${query[$name]} differ" >&2; exit 1; }
  done
  bytes=$(stat -c %s "$work/www/$name")
  for connections in "${connection_counts[@]}"; do
    # Long enough for answers to come back when the connections share the cores.
    duration=$(awk -v t="$single" -v c="$connections" -v n="$(nproc)" -v d="$seconds_per_measurement" \
      'BEGIN { w = int((c + n - 1) / n); t = int(3 * t * w + 0.999); if (t < d) t = d; if (t > 20) t = 20; print t }')
    read -r service_rate service_median service_p99 < <(measure "$service_url" "$connections" "$duration")
    read -r nginx_rate nginx_median nginx_p99 < <(measure "http://127.0.0.1:$nginx_port/$name" "$connections" "$duration")
    ratio=$(awk -v a="$service_rate" -v b="$nginx_rate" 'BEGIN { if (a == "none" || b == "none") print "-"; else printf "%.1f%%", 100 * a / b }')
    printf '%-10s %10s %6s %5s %12s %10s %10s %12s %10s %10s %8s\n' "$name" "$bytes" "$connections" "$duration" \
      "$service_rate" "$service_median" "$service_p99" "$nginx_rate" "$nginx_median" "$nginx_p99" "$ratio"
  done
  stop_servers
done
stop_nginx

# An uncached answer: a fresh respserve --query run writing the response
# document of one station epoch to a file, against respbuild writing that
# epoch's document; each the fastest of three runs, start to exit.
seconds_of() {
  local best= start end took
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    took=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}
mkdir -p "$work/respbuild"
respbuild_seconds=$(cd "$work/respbuild" && seconds_of "$programs/respbuild" S00001.XB 2010/01/01 00:00:00 2>"$work/respbuild.err")
respbuild_bytes=$(stat -c %s "$work/respbuild"/*.xml)
query_seconds=$(seconds_of "$programs/respserve" --query "${query[response]}" -o "$work/uncached.xml")
echo
echo "uncached level=response of one station epoch: respserve --query $(stat -c %s "$work/uncached.xml") bytes in $query_seconds s;" \
  "respbuild $respbuild_bytes bytes in $respbuild_seconds s;" \
  "respserve's rate as a share of respbuild's: $(awk -v q="$query_seconds" -v r="$respbuild_seconds" 'BEGIN { printf "%.1f", 100 * r / q }') %"

# Peak memory of a fresh service for one small and one large answer, each
# asked once (streamed, not kept); then for the channel level asked twice,
# which the cache then holds.
peak_for() {
  local q=$1 times=$2 bytes hwm
  start_respserve
  for _ in $(seq "$times"); do
    bytes=$(curl -sf -o /dev/null -w '%{size_download}' "http://127.0.0.1:$respserve_port/fdsnws/station/1/query?$q")
  done
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$respserve_pid/status")
  stop_servers
  printf '%-32s %6s %12s bytes  VmHWM %8s KiB\n' "$q" "${times}x" "$bytes" "$hwm"
}
echo
echo "respserve's peak resident set (VmHWM) after one query asked once or twice, a fresh process each:"
peak_for "${query[response]}" 1
peak_for "$large_query" 1
peak_for "${query[channel]}" 2
