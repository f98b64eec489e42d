#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the tests, reached only through a unix
# socket inside its own directory.
#
#   tests/pgserver.sh start DIR   creates DIR, starts the server, prints the connect alias
#   tests/pgserver.sh stop DIR    stops the server and removes DIR
#
# The server runs as the unprivileged system user respdbtest (created when
# missing); the tests, run as root, connect as the database role vadrodba (the
# programs' default user) with a password: RESPDB_PASSWORD when it is set at
# start, else a new one; either way it is written to DIR/password (readable by
# root only). The printed alias carries no password.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
server_user=respdbtest
role=vadrodba
database=respdb

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

die() {
  echo "pgserver: $*" >&2
  exit 1
}

as_server() {
  runuser -u "$server_user" -- "$@"
}

ensure_server_binaries() {
  [ -x "$bin/initdb" ] && return
  apt-get install -y postgresql >/dev/null || die "cannot install postgresql"
  [ -x "$bin/initdb" ] || die "no PostgreSQL 15 server in $bin"
}

ensure_server_user() {
  id -u "$server_user" >/dev/null 2>&1 && return
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$server_user" ||
    die "cannot create the system user $server_user"
}

# Only the password's characters that are safe inside a quoted SQL literal.
new_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+='
}

write_config() {
  local data=$1 socket=$2
  cat >>"$data/postgresql.conf" <<EOF

# A test server: private socket, no TCP, speed over durability.
listen_addresses = ''
unix_socket_directories = '$socket'
unix_socket_permissions = 0777
max_connections = 30
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
shared_buffers = 64MB
logging_collector = off
EOF
  # The server's own user administers by peer; everyone else gives a password.
  cat >"$data/pg_hba.conf" <<EOF
local all $server_user peer
local all all scram-sha-256
EOF
}

start() {
  local dir=$1
  [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ] && die "$dir exists and is not empty"
  ensure_server_binaries
  ensure_server_user
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local socket=$dir/socket data=$dir/data
  # A unix socket path holds at most 107 bytes.
  [ ${#socket} -le 90 ] || die "$dir is too long a path for a socket directory"
  mkdir -p "$socket"
  chown "$server_user" "$dir" "$socket"
  chmod 755 "$dir" "$socket"
  as_server test -w "$dir" || die "$server_user cannot write $dir (a parent directory is closed to it)"

  local password=${RESPDB_PASSWORD:-$(new_password)}
  (umask 077 && printf '%s\n' "$password" >"$dir/password")

  as_server "$bin/initdb" -D "$data" -U "$server_user" -E UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=reject --no-sync >"$dir/initdb.log" 2>&1 ||
    die "initdb failed; see $dir/initdb.log"
  write_config "$data" "$socket"
  as_server "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
    die "the server did not start; see $dir/server.log"

  # The password goes through psql's standard input, never a command line.
  local quoted=${password//\'/\'\'}
  as_server "$bin/psql" -h "$socket" -d postgres -v ON_ERROR_STOP=1 -q >/dev/null <<EOF ||
CREATE ROLE $role LOGIN PASSWORD '$quoted';
CREATE DATABASE $database OWNER $role;
EOF
    die "creating the role and the database failed; see $dir/server.log"
  echo "postgresql:///$database?host=$socket"
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  # Remove only what this script made.
  [ -f "$dir/data/PG_VERSION" ] || [ -d "$dir/socket" ] || die "$dir is not a test server directory"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

[ $# -eq 2 ] || usage
case $1 in
  start) start "$2" ;;
  stop) stop "$2" ;;
  *) usage ;;
esac
