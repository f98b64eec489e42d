#!/usr/bin/env bash
# The installation as an operator gets it from `cmake --install`, into a
# scratch prefix:
#   - every program in bin, its manual page in man1, whose OPTIONS are the
#     options its --help gives, and a --help that names every setting;
#   - the section 5 pages, the example configuration, the schema scripts;
#   - the installed programs loading the example network;
#   - bash completion: options from --help, stations and epoch starts from the
#     configured database, nothing from a database that cannot be reached,
#     siteload's station files.
#
#   run.sh BUILD_DIR SOURCE_DIR PROGRAM...
set -uo pipefail

build=$1 repo=$2
shift 2
programs=("$@")
backend=sqlite label=install
source "$repo/tests/lib.sh"
start_scratch respdb-install
prefix=$scratch/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.out" 2>&1; then
  fail "cmake --install failed"
  cat "$scratch/install.out"
  finish
fi

# The options a text names: words that start with one or two dashes and a
# letter, after a blank, a bracket, a bar or at the start of a line.
options_in() {
  grep -oE -- '(^|[][ |(*])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[][ |(*]*//' | sort -u
}

# The options of a manual page's OPTIONS section (its scdoc source).
man_options() {
  awk '/^# OPTIONS/ { on = 1; next } /^# / { on = 0 } on && /^\*-/' "$1" | options_in
}

for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "no $program in bin"
  page=$prefix/share/man/man1/$program.1
  [ -s "$page" ] || fail "no manual page $program.1"
  grep -q "^\.TH \"*${program^^}\"* \"*1" "$page" || fail "$program.1 is not a section 1 manual page"
  help=$("$prefix/bin/$program" --help) || fail "$program --help failed"
  from_help=$(options_in <<<"$help")
  from_man=$(man_options "$repo/man/$program.1.scd")
  [ "$from_help" = "$from_man" ] ||
    fail "$program: the options of --help ($(echo $from_help)) and of its manual page ($(echo $from_man)) differ"
  for setting in RESPDB_CONFIG RESPDB_CONNECT RESPDB_USER RESPDB_PASSWORD RESPDB_COEFF_DIR "key=value words"; do
    grep -qF -- "$setting" <<<"$help" || fail "$program --help does not name $setting"
  done
  [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
done
for page in man5/respdb.conf.5 man5/respdb-tables.5; do
  [ -s "$prefix/share/man/$page" ] || fail "no manual page $page"
done
for file in share/doc/respdb/examples/respdb.conf share/respdb/schema/sqlite.sql \
  share/respdb/schema/postgresql.sql share/respdb/schema/formats.sql; do
  [ -s "$prefix/$file" ] || fail "no $file"
done

# The example configuration works as it stands once its paths are the
# operator's: the installed programs load the example network through it.
network=$scratch/network
cp -R "$repo/examples" "$network"
sed -e "s|/srv/respdb/respdb.db|$scratch/respdb.db|" -e "s|/srv/respdb/coeff|$network/coeff|" \
  "$prefix/share/doc/respdb/examples/respdb.conf" >"$network/respdb.conf"
export RESPDB_CONFIG=$network/respdb.conf PATH=$prefix/bin:$PATH
for run in respdb-init curveload probeload condload recload stageload "siteload VLT1"; do
  read -ra words <<<"$run"
  (cd "$network" && "${words[@]}") >"$scratch/run.out" 2>&1 || {
    fail "the installed $run failed:"
    cat "$scratch/run.out"
  }
done
stations=$(epochrun --stations 2>&1)
[ "$stations" = VLT1.XN ] || fail "epochrun --stations printed '$stations', expected VLT1.XN"

# complete PROGRAM WORD...: the completions of the last word, one a line, as
# bash-completion gives them after loading the program's completion file.
complete_words() {
  local program=$1
  (cd "$network" && bash -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _respdb "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$prefix/share/bash-completion/completions/$program" "$program" "${@:2}")
}

expect_completion() {
  local expected=$1 actual
  shift
  actual=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$actual" = "$expected" ] || fail "completing '$*' gave '$actual', expected '$expected'"
}

expect_completion "--dry-run" curveload --d
expect_completion "--check --curves --help --output --version -o" respbuild -
expect_completion "--help --stations --version" epochrun --
expect_completion "VLT1.XN" epochrun V
expect_completion "vlt1.xn" respbuild v
expect_completion "2004/05/31 2009/05/07" respbuild --check vlt1.xn ""
expect_completion "00:00:00 08:00:00" respbuild vlt1.xn 2009/05/07 ""
expect_completion "2009/05/07" epochrun VLT1.XN 2004/05/31 00:00:00 2009
expect_completion "VLT1" siteload ""
RESPDB_CONFIG= RESPDB_CONNECT=sqlite:/nonexistent/respdb.db expect_completion "" epochrun V

finish
