#!/usr/bin/env bash
# The Debian package as cpack builds it from this build: its dependencies are
# the libraries the programs load (libpq among them, though the programs load
# it only when they connect to PostgreSQL); unpacked into a scratch root, its
# programs run there with nothing else of the repository: respdb-init creates
# an SQLite database, curveload reports its version and loads a table file.
#
#   package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build=$1 repo=$2
backend=sqlite label=package
source "$repo/tests/lib.sh"
start_scratch respdb-package

if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.out" 2>&1; then
  fail "cpack -G DEB failed"
  cat "$scratch/cpack.out"
  finish
fi
packages=("$scratch"/out/respdb_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  fail "cpack wrote no single respdb_*.deb: $(ls "$scratch/out")"
  finish
fi
package=${packages[0]}

depends=$(dpkg-deb --field "$package" Depends)
depended=" $(sed -e 's/([^)]*)//g' -e 's/[ ,]\+/ /g' <<<"$depends") "
for library in libc6 libsqlite3-0 libstdc++6 libpq5; do
  [[ $depended == *" $library "* ]] || fail "the package does not depend on $library: Depends: $depends"
done

root=$scratch/root
dpkg-deb -x "$package" "$root"
for file in usr/bin/respdb-init usr/bin/curveload usr/share/man/man1/curveload.1 usr/share/man/man5/respdb.conf.5 \
  usr/share/bash-completion/completions/epochrun usr/share/doc/respdb/examples/respdb.conf; do
  [ -e "$root/$file" ] || fail "the package holds no $file"
done
# The service's unit starts the respserve the package installs.
grep -qx 'ExecStart=/usr/bin/respserve --listen 127.0.0.1:8080' "$root/usr/lib/systemd/system/respserve.service" ||
  fail "the package's respserve.service does not start /usr/bin/respserve: $(grep ExecStart "$root/usr/lib/systemd/system/respserve.service")"

# The unpacked programs, with nothing of the build or the source tree.
export PATH=$root/usr/bin:/usr/bin:/bin RESPDB_CONNECT=sqlite:$scratch/respdb.db
run_unpacked() {
  local expected=$1
  shift
  local output
  output=$(cd "$scratch" && "$@" 2>&1) || fail "$* failed: $output"
  [ "$output" = "$expected" ] || fail "$* printed '$output', expected '$expected'"
}
run_unpacked "respdb-init: schema created." respdb-init
run_unpacked "curveload $(sed -n 's/^project(respdb VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")" curveload --version
mkdir -p "$scratch/tables"
cp "$repo/examples/poly.tbl" "$scratch/tables/"
(cd "$scratch/tables" && curveload) >"$scratch/curveload.out" 2>&1 || {
  fail "the unpacked curveload could not load poly.tbl:"
  cat "$scratch/curveload.out"
}

finish
