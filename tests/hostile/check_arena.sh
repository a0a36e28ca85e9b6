#!/usr/bin/env bash
# The arena given damaged and misbehaving plug-ins. The table of damaged
# files (damaged_files.sh) at start-up in Velstra's place, with
# --extra-weapon, and as replacements in a --reload battle: each refused
# with its reason, naming the file the person gave, and the battle goes on;
# a file still being written is loaded once it is whole. Then a plug-in
# calling exit (in an export, in its start-up), one that crashes, one that
# writes a host byte of its record, and the three stop signals. After every
# run the temporary folder (TMPDIR) holds nothing of the arena's (the
# misbehaviours inside calls have their own table: check_arena_calls.sh).
#
# A tournament refuses a fifth weapon that stays loaded once closed.
#
# usage: check_arena.sh <arena> <plug-in folder> <scratch folder> <exit0_export> <exit0_startup>
#                       <null_write> <unused_byte> <pinned>
set -uo pipefail
arena=$1 plugins=$2 scratch=$3 exit_export=$4 exit_startup=$5 null_write=$6 unused_byte=$7 pinned=$8
here=$(dirname "$0")
# shellcheck source=damaged_files.sh
. "$here/damaged_files.sh"
rm -rf "$scratch"
mkdir -p "$scratch/tmp" "$scratch/plugins"
export TMPDIR=$scratch/tmp
cp "$plugins"/*.so "$plugins"/*.tga "$scratch/plugins/"
damaged=$scratch/damaged
damaged_files "$plugins/Velstra.so" "$damaged" || exit 1
# A whole library grown to 4 GB of (sparse) zeros: sound headers, a size no
# plug-in has.
cp "$plugins/Velstra.so" "$scratch/big.so"
truncate -s 4G "$scratch/big.so"
big_reason="4,294,967,296 bytes, more than the 64 MB a plug-in may have"
failures=0
ulimit -c 0 # a crash leaves no core file in the plug-in folder
short=(--headless --frames 40 --size 160x120 --sheet 1 --seed 3 --out "$scratch/out")

fail() {
  echo "FAIL $1"
  [ -n "${2:-}" ] && sed 's/^/     /' "$2" | head -n 8
  failures=$((failures + 1))
}
ok() { echo "ok   $1"; }

# Nothing of the arena's in TMPDIR.
left_behind() { # <what>
  local extra
  extra=$(find "$TMPDIR" -mindepth 1 -print -quit)
  [ -z "$extra" ] || fail "$1: left $extra in the temporary folder"
  rm -rf "${TMPDIR:?}"/*
}

# run <log> <arena args...>: the arena's exit status in $rc, its output in <log>.
run() {
  local log=$1
  shift
  timeout 60 "$arena" "$@" </dev/null >"$log" 2>&1
  rc=$?
}

#----------------------------------------------------------------------------
# Start-up and --extra-weapon
#----------------------------------------------------------------------------
while IFS=$'\t' read -r name reason; do
  cp "$damaged/$name" "$scratch/plugins/Velstra.so"
  run "$scratch/start.log" "${short[@]}" --plugins "$scratch/plugins"
  if [ "$rc" = 2 ] && grep -qE "^arena: $scratch/plugins/Velstra.so: $reason\$" "$scratch/start.log"; then
    ok "start-up with $name as Velstra.so: refused, $reason"
  else fail "start-up with $name as Velstra.so: exit $rc" "$scratch/start.log"; fi

  run "$scratch/extra.log" "${short[@]}" --plugins "$plugins" --extra-weapon "$damaged/$name"
  if [ "$rc" = 2 ] && grep -qE "^arena: $damaged/$name cannot take Drusk.so's place: $reason\$" "$scratch/extra.log"; then
    ok "--extra-weapon $name: refused, $reason"
  else fail "--extra-weapon $name: exit $rc" "$scratch/extra.log"; fi
  left_behind "--extra-weapon $name"
done <"$damaged/table"
cp "$plugins/Velstra.so" "$scratch/plugins/Velstra.so"

run "$scratch/extra.log" "${short[@]}" --plugins "$plugins" --extra-weapon "$scratch/big.so"
if [ "$rc" = 2 ] && grep -qF "cannot take Drusk.so's place: $big_reason" "$scratch/extra.log"; then
  ok "--extra-weapon of 4 GB: refused before a copy"
else fail "--extra-weapon of 4 GB: exit $rc" "$scratch/extra.log"; fi
left_behind "--extra-weapon of 4 GB"

#----------------------------------------------------------------------------
# A plug-in that ends the process, crashes, or writes a host byte
#----------------------------------------------------------------------------
run "$scratch/exit.log" "${short[@]}" --plugins "$plugins" --loadout cycle --extra-weapon "$exit_export"
name=$(basename "$exit_export" .so)
if [ "$rc" = 3 ] && grep -qF "arena: the process was ended (exit 0) by a plug-in during $name's rs_inv_lib (frame 3)" \
  "$scratch/exit.log"; then ok "a plug-in calling exit(0) in rs_inv_lib: exit code 3, the call named"
else fail "a plug-in calling exit(0) in rs_inv_lib: exit $rc" "$scratch/exit.log"; fi
left_behind "a plug-in calling exit(0) in rs_inv_lib"

run "$scratch/exit.log" "${short[@]}" --plugins "$plugins" --extra-weapon "$exit_startup"
if [ "$rc" = 3 ] && grep -qF "arena: the process was ended (exit 0) by a plug-in during loading $exit_startup;" \
  "$scratch/exit.log"; then ok "a plug-in calling exit(0) in its start-up: exit code 3, the load named"
else fail "a plug-in calling exit(0) in its start-up: exit $rc" "$scratch/exit.log"; fi
left_behind "a plug-in calling exit(0) in its start-up"

# Standard output into a file: the lines before the crash are there (a
# sanitizer build leaves the crash to the system, so it ends the same way).
ASAN_OPTIONS="${ASAN_OPTIONS:-}:handle_segv=0" \
  run "$scratch/crash.log" "${short[@]}" --plugins "$plugins" --loadout cycle --extra-weapon "$null_write"
name=$(basename "$null_write" .so)
if [ "$rc" = 139 ] && grep -q "^arena: headless, " "$scratch/crash.log" &&
  grep -qF "arena: segmentation fault in $name's rs_inv_lib (frame 3); the arena ends by the signal" "$scratch/crash.log"; then
  ok "a plug-in that crashes: its lines before the crash written out, the call named"
else fail "a plug-in that crashes: exit $rc, its first line lost or the call not named" "$scratch/crash.log"; fi
left_behind "a plug-in that crashes"

run "$scratch/fault.log" "${short[@]}" --plugins "$plugins" --loadout cycle --ships 12 --extra-weapon "$unused_byte"
name=$(basename "$unused_byte" .so)
if [ "$rc" = 0 ] && grep -qE "^WARNING: [0-9]+ frames found host bytes of a record changed; first: $name's wp_add_new \(frame [0-9]+, ship [0-9]+\) changed unused byte 42 of the record \(0xA7 -> 0x01\)\$" \
  "$scratch/fault.log"; then ok "a weapon writing byte 42: the warning names it, its export and the byte"
else fail "a weapon writing byte 42: exit $rc, or the warning names nothing" "$scratch/fault.log"; fi

#----------------------------------------------------------------------------
# --reload: every damaged file as a replacement, then a slow writer
#----------------------------------------------------------------------------
log=$scratch/reload.log
# A background job starts with SIGINT ignored, which the arena leaves so:
# the signals are given back their default first.
env --default-signal=INT,HUP "$arena" --headless --reload --plugins "$scratch/plugins" --frames 6000 --size 160x120 \
  --sheet 1 --seed 5 --out "$scratch/out" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
# Waits until the arena's output has $2 lines matching $1 (default 1).
wait_for() {
  local _
  for _ in $(seq 100); do
    [ "$(grep -cE -- "$1" "$log")" -ge "${2:-1}" ] && return 0
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  return 1
}
# Replaces Velstra.so with $1 as a build does: moved into place.
replace() {
  cp "$1" "$scratch/plugins/.Velstra.new"
  mv "$scratch/plugins/.Velstra.new" "$scratch/plugins/Velstra.so"
}
refusals=0
# The next refusal, and whether it gives reason $1.
refused_with() {
  refusals=$((refusals + 1))
  wait_for "^arena: frame [0-9]+: Velstra.so refused: " $refusals &&
    grep -E "^arena: frame [0-9]+: Velstra.so refused: " "$log" | tail -n 1 |
    grep -qE -- "refused: $1; the old Velstra keeps playing"
}
if wait_for "^arena: watching"; then
  # All five run from copies, and each copy went once it was loaded.
  if [ -z "$(find "$TMPDIR" -type f -print -quit)" ]; then ok "--reload: no copy left once loaded"
  else fail "--reload: copies left after their loads: $(find "$TMPDIR" -type f | head -n 3)" "$log"; fi
  while IFS=$'\t' read -r name reason; do
    replace "$damaged/$name"
    if refused_with "$reason"; then
      ok "--reload, $name in Velstra's place: refused, the old one plays on"
    else fail "--reload, $name in Velstra's place: no refusal" "$log"; fi
  done <"$damaged/table"
  mv "$scratch/big.so" "$scratch/plugins/Velstra.so"
  if refused_with "$big_reason" && [ -z "$(find "$TMPDIR" -type f -print -quit)" ]; then
    ok "--reload, 4 GB in Velstra's place: refused, no copy made"
  else fail "--reload, 4 GB in Velstra's place" "$log"; fi
  # A slow writer: the first 6,000 bytes, a pause longer than the settle
  # time, the rest.
  head -c 6000 "$plugins/Velstra.so" >"$scratch/plugins/Velstra.so"
  refused_with "truncated: [^;]*" && grep -q "tried again once it settles)$" "$log" ||
    fail "--reload, a file written slowly: not refused as incomplete" "$log"
  tail -c +6001 "$plugins/Velstra.so" >>"$scratch/plugins/Velstra.so"
  if wait_for "^arena: frame [0-9]+: Velstra reloaded"; then
    ok "--reload, a file written slowly: waited for, then loaded whole"
  else fail "--reload, a file written slowly: not loaded once whole" "$log"; fi
else
  fail "--reload: the watch did not start" "$log"
fi
kill -TERM $pid
{ wait $pid; } 2>/dev/null
rc=$?
trap - EXIT
if [ "$rc" = 143 ] && grep -q "^arena: Terminated: the battle stopped at frame" "$log" &&
  grep -qE "^arena: 1 reloads, [0-9]+ refused" "$log"; then
  ok "--reload ended by SIGTERM: through the normal end, the totals printed"
else fail "--reload ended by SIGTERM: exit $rc" "$log"; fi
left_behind "--reload ended by SIGTERM"

#----------------------------------------------------------------------------
# The other two signals
#----------------------------------------------------------------------------
for sig in INT HUP; do
  env --default-signal=INT,HUP "$arena" --headless --reload --plugins "$plugins" --frames 6000 --size 160x120 \
    --sheet 1 --out "$scratch/out" >"$log" 2>&1 &
  pid=$!
  wait_for "^arena: watching" || fail "SIG$sig: the watch did not start" "$log"
  kill -"$sig" $pid
  { wait $pid; } 2>/dev/null
  rc=$?
  want=$((128 + $(kill -l "$sig")))
  if [ "$rc" = "$want" ] && grep -q "the battle stopped at frame" "$log"; then
    ok "--reload ended by SIG$sig: through the normal end"
  else fail "--reload ended by SIG$sig: exit $rc, $want expected" "$log"; fi
  left_behind "--reload ended by SIG$sig"
done

#----------------------------------------------------------------------------
# A weapon the system loader keeps after its close
#----------------------------------------------------------------------------
"$arena" --plugins "$plugins" --tournament 2 --frames 30 --jobs 1 --extra-weapon "$pinned" \
  --report "$scratch/pinned" >"$log" 2>&1
rc=$?
if [ "$rc" != 0 ] && grep -q "$pinned stays loaded after it is closed" "$log"; then
  ok "a tournament refuses a fifth weapon that stays loaded (exit $rc)"
else fail "a fifth weapon that stays loaded: exit $rc" "$log"; fi
left_behind "a fifth weapon that stays loaded"

[ "$failures" = 0 ] && echo "arena: every damaged and misbehaving plug-in refused or named, nothing left behind"
exit $((failures > 0))
