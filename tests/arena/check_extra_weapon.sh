#!/usr/bin/env bash
# The example weapon played with --extra-weapon: it takes Drusk's place on
# every ship's list (the cycle loadout gives it to every fourth ship), fires
# and hits in a headless battle.
# usage: check_extra_weapon.sh ARENA PLUGIN_DIR EXTRA_WEAPON OUT
set -euo pipefail
arena=$1 plugins=$2 extra=$3 out=$4
rm -rf "$out"
"$arena" --headless --plugins "$plugins" --extra-weapon "$extra" --loadout cycle --ships 12 --frames 300 \
    --seed 7 --out "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
summary=$out/summary.txt
name=$(basename "$extra" .so)
fired=$(sed -n "s/^weapon\.$name\.fired=//p" "$summary")
hits=$(sed -n "s/^weapon\.$name\.hits=//p" "$summary")
grep -q '^weapon\.Drusk\.' "$summary" && { echo "FAIL: Drusk still played"; exit 1; }
[ "${fired:-0}" -gt 0 ] && [ "${hits:-0}" -gt 0 ] || { echo "FAIL: $name fired ${fired:-?}, hit ${hits:-?}"; cat "$summary"; exit 1; }
grep -qx "record_faults=0" "$summary" || { echo "FAIL: a plug-in touched host bytes"; exit 1; }
echo "$name in Drusk's place: fired $fired, hits $hits"
