#!/usr/bin/env bash
# Sets up respdb on a Debian 12 machine: installs what is missing, builds the
# programs into build/, creates an SQLite database and loads the example
# network of examples/ into it, showing what every loader prints, then writes
# one StationXML document per epoch of the example station with epochrun and
# respbuild (build/example/XN.VLT1.*.xml).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The example network's loader runs, in the order the loaders build on each
# other (polynomials before the sensors that name them, hardware before the
# stations that attach it). One run a line: program and arguments.
example_runs=(
  "curveload"
  "probeload"
  "condload"
  "recload"
  "stageload"
  "siteload VLT1"
)

# The example station and the time range whose epochs epochrun hands to
# respbuild: both of them.
example_station=VLT1.XN
example_range=(2004/05/31 00:00:00 2012/07/18 00:00:00)

install_missing
build build -DCMAKE_BUILD_TYPE=Release -DRESPDB_TESTS=OFF

example=$root/build/example
rm -rf "$example"
mkdir -p "$example"
cp -R "$root/examples/." "$example/"
unset RESPDB_USER RESPDB_PASSWORD RESPDB_CONFIG
export RESPDB_CONNECT=sqlite:$example/respdb.db
export RESPDB_COEFF_DIR=$example/coeff

echo "==> respdb-init ($RESPDB_CONNECT)"
"$root/build/respdb-init"
for run in "${example_runs[@]}"; do
  read -ra words <<<"$run"
  echo "==> $run (in $example)"
  status=0
  (cd "$example" && "$root/build/${words[0]}" "${words[@]:1}") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "setup: $run exited with status $status; see $example/Error.log" >&2
    exit 1
  fi
done

echo "==> epochrun $example_station ${example_range[*]} (in $example)"
status=0
(cd "$example" && PATH=$root/build:$PATH "$root/build/epochrun" "$example_station" "${example_range[@]}") || status=$?
if [ "$status" -ne 0 ]; then
  echo "setup: epochrun exited with status $status" >&2
  exit 1
fi

echo "==> rows in $example/respdb.db"
for table in $(sqlite3 "$example/respdb.db" "select name from sqlite_schema where type = 'table' and name <> 'respdb_sequence' order by name"); do
  count=$(sqlite3 "$example/respdb.db" "select count(*) from $table")
  if [ "$count" -gt 0 ]; then printf '  %-28s %s\n' "$table" "$count"; fi
done
echo "==> respserve --query 'level=station&format=text': the example network's stations"
"$root/build/respserve" --query 'level=station&format=text' || { echo "setup: respserve --query failed" >&2; exit 1; }
cat <<EOT

respdb is built in build/, the example network is loaded and its station's
epochs are written as StationXML documents:
$(cd "$example" && ls -1 ./*.xml | sed 's|^\./|  |')
To work with that database:
  export RESPDB_CONNECT=sqlite:$example/respdb.db
  export RESPDB_COEFF_DIR=$example/coeff
  sqlite3 $example/respdb.db 'select * from Datalogger'
To serve it over the FDSN station web service (http://127.0.0.1:8080/fdsnws/station/1/):
  RESPDB_CONNECT=sqlite:$example/respdb.db $root/build/respserve
and then see the example network, its stations and their responses at
  http://127.0.0.1:8080/respdb/network?net=XN
EOT
