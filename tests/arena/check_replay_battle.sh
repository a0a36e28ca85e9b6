#!/usr/bin/env bash
# A tournament's battles played again from the report (--replay REPORT
# --battle N): a free-for-all and a duel with the example weapon in the fifth
# place, and an A/B duel with weapons in the fifth and sixth places swapped,
# each played with the row its report holds, recorded, and the recording
# played frame by frame; a row edited in the report is caught.
#
# usage: tests/arena/check_replay_battle.sh <arena> <plug-in folder> <Ember> <EmberHalf> <work folder>
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
arena=$1 plugins=$2 ember=$3 half=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 1

"$arena" --plugins "$plugins" --tournament 2 --duels 1 --frames 240 --extra-weapon "$ember" --jobs 2 \
  --report tour >tour.log 2>&1
check "the tournament with the example weapon plays" test $? = 0
"$arena" --plugins "$plugins" --ab "$ember" "$half" --max-pairs 2 --frames 240 --jobs 2 --report ab >ab.log 2>&1
check "the A/B run plays" test $? = 0

# The first duel with the example weapon (weapon 4) on a side, and the A/B
# run's second pair, whose places are swapped.
ember_duel=$(awk -F, '$2 == "duel" && ($6 == 4 || $7 == 4) { print $1; exit }' tour/battles.csv)
# (The seeds compared as text: as numbers they pass double's precision.)
swapped=$(awk -F, 'NR == 2 { s = $3 "" } NR > 2 && $3 "" != s { print $1; exit }' ab/battles.csv)

# report battle name: played again as the row says, recorded, the recording
# played back as recorded.
replayed() {
  local report=$1 battle=$2 name=$3
  "$arena" --replay "$report/report.json" --battle "$battle" --record "$name.rpl" >"$name.log" 2>&1
  local rc=$?
  check "$name: battle $battle plays as its row says (code $rc, see $work/$name.log)" \
    bash -c "test $rc = 0 && grep -q 'played as the report says' '$name.log'"
  "$arena" --headless --size 160x120 --sheet 1 --out "out-$name" --replay "$name.rpl" >"play-$name.log" 2>&1
  rc=$?
  check "$name: its recording plays frame by frame (code $rc, see $work/play-$name.log)" \
    bash -c "test $rc = 0 && grep -q 'frames played as recorded' 'play-$name.log'"
}
replayed tour 1 ffa
replayed tour "$ember_duel" duel
replayed ab "$swapped" ab-swapped

# A row the battle does not give: its fired count raised by one.
cp -r tour edited
awk -F, -v OFS=, 'NR == 3 { $9 = $9 + 1 } { print }' tour/battles.csv >edited/battles.csv
"$arena" --replay edited --battle 1 >edited.log 2>&1
rc=$?
check "an edited row is found (code $rc)" bash -c "test $rc = 1 && grep -q 'differs from the report' edited.log"
"$arena" --replay tour --battle 999 >missing.log 2>&1
rc=$?
check "a battle the report lacks is refused (code $rc)" bash -c "test $rc = 2 && grep -q 'holds no battle 999' missing.log"

# --battle without a report, or with a limit the worker did not play to.
for args in "--battle 1" "--replay tour --battle 1 --frames 10"; do
  # shellcheck disable=SC2086 # the words of the case
  "$arena" $args >misuse.log 2>&1
  rc=$?
  check "'$args' is refused (code $rc)" bash -c "test $rc = 1 && grep -q 'belongs to --replay REPORT' misuse.log"
done

echo "report battles replayed: $([ "$failures" = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
