# Shared by the respserve runners (run.sh, view.sh) after tests/lib.sh's
# start_scratch, use_backend and fresh_database; sourced, not run. They set
# `bin`, `here` and `repo`.

# The example network and VLT2 (the example station again, with location
# codes) loaded by the loaders into $example, a copy of examples/.
load_example_network() {
  example=$scratch/example
  cp -R "$repo/examples" "$example"
  cp "$here/VLT2.tbl" "$example/"
  export RESPDB_COEFF_DIR=$example/coeff
  local run words
  for run in curveload probeload condload recload stageload "siteload VLT1" "siteload VLT2"; do
    read -ra words <<<"$run"
    (cd "$example" && "$bin/${words[0]}" "${words[@]:1}") >"$scratch/load.out" 2>&1 ||
      { fail "$run"; cat "$scratch/load.out"; finish; }
  done
}

servers=()
# start_server NAME [OPTIONS…]: respserve on a free loopback port; sets
# port_NAME, pid_NAME. stop_servers ends those started.
start_server() {
  local name=$1 log=$scratch/$1.err
  shift
  "$bin/respserve" --listen 127.0.0.1:0 "$@" 2>"$log" &
  local pid=$!
  servers+=("$pid")
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    sleep 0.1
  done
  local port
  port=$(sed -n 's/^respserve: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] || { fail "$name did not start"; cat "$log"; finish; }
  printf -v "port_$name" %s "$port"
  printf -v "pid_$name" %s "$pid"
}
stop_servers() { for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done; }
