#!/usr/bin/env bash
# The example weapon played with --extra-weapon: in a headless battle it
# takes Drusk's place on every ship's list (the cycle loadout gives it to
# every fourth ship), fires and hits; in a tournament it flies as a fifth
# weapon, loaded afresh for every battle like the four, so the report is
# the same for any number of workers and for shards merged, and a battle is
# the one its seed plays alone.
# usage: check_extra_weapon.sh ARENA PLUGIN_DIR EXTRA_WEAPON OUT
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
arena=$1 plugins=$2 extra=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
cd "$out" || exit 1

# In Drusk's place.
"$arena" --headless --plugins "$plugins" --extra-weapon "$extra" --loadout cycle --ships 12 --frames 300 \
  --seed 7 --out headless >headless.log 2>&1 || cat headless.log
name=$(basename "$extra" .so)
fired=$(sed -n "s/^weapon\.$name\.fired=//p" headless/summary.txt)
hits=$(sed -n "s/^weapon\.$name\.hits=//p" headless/summary.txt)
check "Drusk's place: Drusk no longer plays" bash -c "! grep -q '^weapon\.Drusk\.' headless/summary.txt"
check "Drusk's place: $name fires (${fired:-?}) and hits (${hits:-?})" test "${fired:-0}" -gt 0 -a "${hits:-0}" -gt 0
check "Drusk's place: no plug-in touched host bytes" grep -qx "record_faults=0" headless/summary.txt

# A fifth weapon in a tournament: free-for-all battles and duels.
tournament() { # tournament <report folder> <arguments...>
  local dir=$1
  shift
  "$arena" --plugins "$plugins" --extra-weapon "$extra" --frames 300 --report "$dir" "$@" >"$dir.log" 2>&1 ||
    { echo "FAIL tournament $dir:"; cat "$dir.log"; }
}
plan=(--tournament 6 --duels 2 --seed 7)
tournament one "${plan[@]}" --jobs 1
tournament many "${plan[@]}" --jobs 4
tournament again "${plan[@]}" --jobs 4
for k in 1 2 3; do tournament "shard$k" "${plan[@]}" --jobs 2 --shard "$k/3"; done
check "a fifth weapon: the report of one worker is that of four" same one many
check "... and that of another run" same one again
"$arena" --merge-reports shard1 shard2 shard3 --report merged >merged.log 2>&1
check "... and that of three shards merged" same one merged
check "... with $name's columns" grep -q "^index,.*,${name}_ships," one/battles.csv

# Battle 3 (free-for-all) and a duel of the fifth weapon on seed 8 (the base
# seed + 1) are the battles those seeds play in tournaments of their own;
# the row's index is its place in the plan.
tournament alone_ffa --tournament 1 --seed 10 --jobs 1
tournament alone_duel --duels 1 --seed 8 --jobs 1
row() { sed -n "$(($2 + 2))p" "$1/battles.csv" | cut -d, -f2-; }
check "battle 3 is the free-for-all its seed plays alone" test "$(row one 3)" = "$(row alone_ffa 0)"
# The plan: 6 free-for-all battles, then per pair of weapons (Tormak and
# the fifth are the fourth pair) each seed from both spawn places: the
# fifth at place 0 on seed 8 is row 6 + 4 * 3 + 3 here, 2 * 3 + 1 alone.
check "$name's duel on seed 8 is the duel its seed plays alone" test "$(row one 21)" = "$(row alone_duel 7)"
check "... a duel of $name" test "$(cut -d, -f1,2,5,6 <<<"$(row one 21)")" = "duel,8,4,0"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
