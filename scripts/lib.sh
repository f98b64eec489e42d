# Shared by setup.sh and test.sh: what the project needs from Debian, and how
# it is built. Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian 12 packages: the compiler and CMake, the two database client
# libraries, the PostgreSQL server the tests start, the test and benchmark
# libraries, the sqlite3 shell for looking into a database, xmllint to
# validate respbuild's documents, Node.js (with its npm) for the independent
# StationXML reader the tests install, and for the fuzz targets clang with its
# libFuzzer and sanitizer runtimes and the symbolizer that names the lines of
# their reports; scdoc for the manual pages, and for the Debian package
# dpkg-dev (dpkg-shlibdeps finds its dependencies) and file (which CPack uses
# to find the programs' ELF files); libmicrohttpd for respserve's HTTP, curl
# for its tests, and nginx and wrk for its benchmark; chromium, the browser
# its web view's tests drive headless.
packages=(
  build-essential
  cmake
  libsqlite3-dev
  libpq-dev
  postgresql
  libgtest-dev
  libbenchmark-dev
  sqlite3
  libxml2-utils
  python3
  nodejs
  clang
  libclang-rt-14-dev
  llvm
  scdoc
  dpkg-dev
  file
  libmicrohttpd-dev
  nginx
  wrk
  curl
  chromium
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "need root to run: $*" >&2
    return 1
  fi
}

# Installs the packages that are not installed yet.
install_missing() {
  local missing=() package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "==> installing ${missing[*]}"
  as_root apt-get update -q &&
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build DIR [CMAKE OPTION …]: configures and builds the tree in $root/DIR.
build() {
  local dir=$root/$1
  shift
  echo "==> building in $dir ($*)"
  cmake -S "$root" -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"
}
