#!/usr/bin/env bash
# The table of damaged files (damaged_files.sh) given to the loader through
# open_plugin: every file is refused as a bad file with its reason, none
# crashes the host, and the intact library still loads.
#
# usage: check_loader.sh <open_plugin> <intact library> <scratch folder> [runner...]
# A runner (tests/win32/wine_run.sh) runs the host under it: with a .dll, the
# Windows table under Wine.
set -uo pipefail
host=$1 lib=$2 scratch=$3
shift 3
here=$(dirname "$0")
# shellcheck source=damaged_files.sh
. "$here/damaged_files.sh"
rm -rf "$scratch"
damaged_files "$lib" "$scratch" || exit 1
ext=${lib##*.}
cp "$lib" "$scratch/intact.$ext"
# Paths with a folder, as a host gives them (a bare name is the system
# loader's to look up).
sep=/
[ "$ext" = dll ] && sep='\'

re_escape() { sed 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$1"; }

files=()
while IFS=$'\t' read -r name _; do files+=(".$sep$name"); done <"$scratch/table"
cd "$scratch" || exit 1
out=$("$@" "$host" "${files[@]}" ".${sep}intact.$ext" 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
failures=0
if [ "$status" != 0 ]; then
  echo "FAIL the host ended with status $status (a crash inside the loader?)"
  failures=$((failures + 1))
fi
while IFS=$'\t' read -r name reason; do
  path=$(re_escape ".$sep$name")
  if grep -qE "^$path: bad file: $path: $reason\$" <<<"$out"; then
    echo "ok   $name: $reason"
  else
    echo "FAIL $name: no \"bad file: $reason\" in:"
    grep -F -- "$name" <<<"$out" | sed 's/^/     /'
    failures=$((failures + 1))
  fi
done <table
if grep -qxF ".${sep}intact.$ext: loaded" <<<"$out"; then echo "ok   the intact library loads"; else
  echo "FAIL the intact library does not load:"
  echo "$out" | tail -n 3 | sed 's/^/     /'
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "loader: $(wc -l <table) damaged files refused with their reasons"
exit $((failures > 0))
