#!/usr/bin/env bash
# Builds the Debian package of respdb: a release build in build-package/, then
# cpack. The package's dependencies are found by dpkg-shlibdeps. Install it
# with `apt-get install ./build-package/respdb_*.deb`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

install_missing
build build-package -DCMAKE_BUILD_TYPE=Release -DRESPDB_TESTS=OFF -DRESPDB_BENCH=OFF
(cd "$root/build-package" && cpack -G DEB)
ls "$root"/build-package/respdb_*.deb
