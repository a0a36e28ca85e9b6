#!/usr/bin/env bash
# plugin-check given the table of damaged files (damaged_files.sh), a file
# cut inside its section headers, gigabytes of zeros under an
# address-space limit, paths that try to forge a line of the report or are
# links or too long, its options, and a checker killed while its child runs
# a plug-in that never returns.
#
# usage: check_plugin_check.sh <plugin-check> <intact library> <scratch folder> <hang_export>
#                              <address-space limit in KB, or none>
set -uo pipefail
checker=$1 lib=$2 scratch=$3 hang=$4 address_limit=$5
here=$(dirname "$0")
# shellcheck source=damaged_files.sh
. "$here/damaged_files.sh"
rm -rf "$scratch"
damaged=$scratch/damaged
damaged_files "$lib" "$damaged" || exit 1
failures=0
out=$scratch/report

fail() {
  echo "FAIL $1"
  sed 's/^/     /' "$out" | head -n 12
  failures=$((failures + 1))
}
ok() { echo "ok   $1"; }

# check <what> <want exit status> <report regex> <checker args...>; under
# an address-space limit of $limit kilobytes where that is set.
limit=unlimited
check() {
  local what=$1 want=$2 text=$3
  shift 3
  (ulimit -v "$limit" && exec timeout 60 "$checker" "$@") >"$out" 2>&1 </dev/null
  local rc=$?
  if [ "$rc" != "$want" ]; then fail "$what: exit status $rc, $want expected"
  elif ! grep -qE -- "$text" "$out"; then fail "$what: no \"$text\""
  else ok "$what"; fi
}

#----------------------------------------------------------------------------
# Damaged files: a FAIL with the loader's reason, at once
#----------------------------------------------------------------------------
while IFS=$'\t' read -r name reason; do
  check "$name: $reason" 1 "^exports +FAIL +$reason\$" "$damaged/$name"
  grep -qx "verdict: FAIL" "$out" || fail "$name: no verdict"
done <"$damaged/table"

# Cut inside the section headers, which lie past everything the system
# loader maps: it could load the file, but the symbols cannot be found.
if [ "$(u_at "$lib" 4 1)" = 2 ]; then shoff=$(u_at "$lib" 40 8); else shoff=$(u_at "$lib" 32 4); fi
head -c $((shoff + 100)) "$lib" >"$scratch/sections-cut.so"
check "the section headers cut" 1 \
  "^exports +FAIL +truncated: the section headers end at byte [0-9,]+ of a $(grouped $((shoff + 100)))-byte file\$" \
  "$scratch/sections-cut.so"

# Gigabytes of zeros: only the header is read, so an address-space limit far
# below the file's size does not matter (the whole file once was).
truncate -s 4G "$scratch/zeros-4G.so"
if [ "$address_limit" != none ]; then
  limit=$address_limit
  check "4 GB of zeros under a $((limit / 1000)) MB address-space limit: not an ELF file" 1 \
    "^exports +FAIL +not an ELF file\$" "$scratch/zeros-4G.so"
  limit=unlimited
else
  check "4 GB of zeros: not an ELF file" 1 "^exports +FAIL +not an ELF file\$" "$scratch/zeros-4G.so"
fi

#----------------------------------------------------------------------------
# Paths in the report
#----------------------------------------------------------------------------
# A file name that holds a line of the report: shown escaped, in quotes.
forged=$scratch/$'forged\nverdict: PASS (every check holds)\n.so'
cp "$damaged/first-600.so" "$forged"
check "a file name with newlines: shown escaped" 1 '^plugin-check: ".*/forged\\nverdict: PASS \(every check holds\)\\n\.so"$' "$forged"
if grep -q "^verdict: PASS" "$out"; then fail "a file name with newlines forged a verdict line"; fi
# A link is loaded from its own folder; the report says so and where the
# library is.
mkdir -p "$scratch/links"
ln -s "$lib" "$scratch/links/Linked.so"
check "a link: its folder is the working directory, the library named" 0 \
  "^working directory: \"$scratch/links\" \(the folder of the link; the library is \"$(realpath "$lib")\"\)\$" \
  "$scratch/links/Linked.so"

#----------------------------------------------------------------------------
# Options
#----------------------------------------------------------------------------
check "--kind without a value" 2 "^plugin-check: --kind needs a value: ship or weapon\$" --kind
check "--timeout without a value" 2 "^plugin-check: --timeout needs a value: seconds\$" --timeout
check "--timeout 0" 2 "^plugin-check: --timeout takes seconds, more than 0: not 0\$" --timeout 0 "$lib"
cp "$damaged/first-600.so" "$scratch/--kind"
check "-- ends the options: a file named --kind is checked" 1 "^exports +FAIL +truncated: " -- "$scratch/--kind"
long=$scratch/$(printf 'x%.0s' $(seq 300)).so
check "a name too long for the system" 2 "^plugin-check: \".*\.so\" is too long for the system" "$long"
check "a missing file" 2 "^plugin-check: \".*/no-such.so\" cannot be reached: No such file or directory\$" \
  "$scratch/no-such.so"

#----------------------------------------------------------------------------
# The checker killed: its child goes with it
#----------------------------------------------------------------------------
# The children of process $1 (from /proc: procps may be missing).
children_of() {
  local stat
  for stat in /proc/[0-9]*/stat; do
    read -r -a fields <"$stat" 2>/dev/null || continue
    [ "${fields[3]:-}" = "$1" ] && echo "${fields[0]}"
  done
}
# Whether process $1 still runs (a zombie does not).
running() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

"$checker" --timeout 60 "$hang" >"$out" 2>&1 </dev/null &
checker_pid=$!
child=""
for _ in $(seq 100); do
  grep -q "^exports " "$out" && child=$(children_of $checker_pid | head -n 1)
  [ -n "$child" ] && break
  sleep 0.05
done
# The child reaches the export that never returns within a moment.
sleep 0.5
kill -KILL $checker_pid
wait $checker_pid 2>/dev/null
gone=no
for _ in $(seq 40); do
  [ -n "$child" ] && ! running "$child" && gone=yes && break
  sleep 0.05
done
if [ "$gone" = yes ]; then ok "the checker killed: its child, stuck in a plug-in, went with it"
else
  fail "the checker killed: its child ${child:-?} still runs"
  [ -n "$child" ] && kill -KILL "$child" 2>/dev/null
fi

[ "$failures" = 0 ] && echo "plugin-check: every damaged file failed with its reason; paths, options and its child held"
exit $((failures > 0))
