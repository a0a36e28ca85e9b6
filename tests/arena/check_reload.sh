#!/usr/bin/env bash
# A headless battle under --reload, in a scratch copy of the plug-in folder:
# plug-ins replaced during it (moved into place, or overwritten in place) are
# reloaded between two frames; replacements whose load fails (the texture
# missing; an export missing) are refused and the old library keeps playing.
# usage: check_reload.sh ARENA PLUGIN_DIR SCRATCH BROKEN_WEAPON
set -euo pipefail
arena=$1 plugins=$2 scratch=$3 broken=$4
rm -rf "$scratch"
mkdir -p "$scratch/plugins"
cp "$plugins"/*.so "$plugins"/*.tga "$scratch/plugins/"
log=$scratch/arena.log
"$arena" --headless --reload --plugins "$scratch/plugins" --frames 600 --seed 5 --out "$scratch/out" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

fail() {
    echo "FAIL: $1; the arena's output:"
    cat "$log"
    exit 1
}
# Waits until the arena's output has a line matching $1.
wait_for() {
    for _ in $(seq 150); do
        grep -q -- "$1" "$log" && return 0
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    fail "no line matching '$1'"
}
# Replaces plug-in $1 with file $2 as a build does: a new file moved into place.
replace() {
    cp "$2" "$scratch/plugins/.$1.new"
    mv "$scratch/plugins/.$1.new" "$scratch/plugins/$1"
}

wait_for "watching"
replace Tormak.so "$plugins/Tormak.so"
wait_for "Tormak reloaded"
cp "$plugins/Zarvik.so" "$scratch/plugins/Zarvik.so"
wait_for "Zarvik reloaded"
mv "$scratch/plugins/Rocket.tga" "$scratch/Rocket.tga"
replace Tormak.so "$plugins/Tormak.so"
wait_for "Tormak.so refused: its start-up stopped with runtime error 2; the old Tormak keeps playing"
mv "$scratch/Rocket.tga" "$scratch/plugins/Rocket.tga"
replace Velstra.so "$broken"
wait_for "Velstra.so refused: export rs_inv_lib not found; the old Velstra keeps playing"

status=0
wait $pid || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "exit status $status"
grep -q "Error: Runtime error   2 at " "$log" || fail "the refused start-up showed no runtime error"
# The first pass moves all five onto copies; then two reloads, each
# deleting the texture of the library it replaced (Zarvik, Tormak).
grep -q "arena: 2 reloads, 2 refused, 4 texture names of closed libraries deleted" "$log" || fail "wrong totals"
grep -qx "frames=600" "$scratch/out/summary.txt" || fail "the battle did not run to its end"
grep -qx "record_faults=0" "$scratch/out/summary.txt" || fail "a plug-in touched host bytes of a record"
echo "reload: 2 reloads and 2 refusals in a running battle"
