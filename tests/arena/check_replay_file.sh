#!/usr/bin/env bash
# Replay files end to end: a recorded battle played back gives the same
# summary and pictures byte for byte; the example weapon's recording played
# against its half-damage build parts at the first hit, naming the frame,
# the ship, the field with both values and the call; a replay against other
# plug-in files says so before it starts; bad files end with code 2 and a
# message naming the file.
#
# usage: tests/arena/check_replay_file.sh <arena> <plug-in folder> <Ember.so> <EmberHalf.so> <work folder>
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
arena=$1 plugins=$2 ember=$3 half=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 1
common=(--headless --size 320x240 --sheet 4 --out "$work/out")

# run <log> <arguments...>: the arena's exit code in $rc, its output in <log>.
run() {
  local log=$1
  shift
  "$arena" "$@" >"$work/$log" 2>&1
  rc=$?
}
keep() { mkdir -p "$work/$1" && cp "$work/out/summary.txt" "$work/out/arena-final.png" "$work/out/arena-sheet.png" "$work/$1"/; }

# A battle past its first respawns, recorded and played back.
run record.log "${common[@]}" --plugins "$plugins" --seed 42 --ships 6 --frames 700 --record "$work/b.rpl"
check "the battle records (code 0)" test "$rc" = 0
keep recorded
run replay.log "${common[@]}" --plugins "$plugins" --replay "$work/b.rpl"
check "its replay plays as recorded (code 0)" test "$rc" = 0
check "its replay says so" grep -q "700 frames played as recorded" "$work/replay.log"
keep replayed
for f in summary.txt arena-final.png arena-sheet.png; do
  check "the replay's $f is the recording's" cmp "$work/recorded/$f" "$work/replayed/$f"
done
check "the battle ran past respawns" grep -qE '^respawns=[1-9]' "$work/recorded/summary.txt"
run short.log "${common[@]}" --plugins "$plugins" --replay "$work/b.rpl" --frames 50
check "--frames plays part of it" grep -q "50 frames played as recorded (stopped early" "$work/short.log"

# The example weapon recorded, then played by its half-damage build: it
# parts where the first hit lands, and names it.
run ember.log "${common[@]}" --plugins "$plugins" --seed 5 --ships 8 --frames 400 --layout ring --loadout cycle \
  --extra-weapon "$ember" --record "$work/e.rpl"
check "the example weapon's battle records" test "$rc" = 0
run ember-replay.log "${common[@]}" --plugins "$plugins" --replay "$work/e.rpl"
check "its replay finds the recorded weapon itself (code 0)" test "$rc" = 0
run half.log "${common[@]}" --plugins "$plugins" --replay "$work/e.rpl" --extra-weapon "$half"
check "the half-damage build parts (code 1)" test "$rc" = 1
check "the other build is named before the battle" grep -q "EmberHalf.so is not the build recorded" "$work/half.log"
check "the parting names its frame" grep -q "parts from its recording at frame 121" "$work/half.log"
check "the parting names the ship and the field" grep -qE "^  ship [0-9]+ hull: recorded .*, played " "$work/half.log"
check "the parting names the call" grep -q "last changed by EmberHalf's cd_wep_tst (frame 121" "$work/half.log"
run states.log "${common[@]}" --plugins "$plugins" --seed 5 --ships 8 --frames 200 --layout ring --loadout cycle \
  --extra-weapon "$ember" --record "$work/s.rpl" --record-states
run half-states.log "${common[@]}" --plugins "$plugins" --replay "$work/s.rpl" --extra-weapon "$half"
check "with every frame's records, the values are the parting frame's" grep -q "at frame 121:$" "$work/half-states.log"

# Other plug-in files: a copy of the folder with one weapon replaced.
mkdir -p "$work/other" && cp -r "$plugins"/. "$work/other"/ && cp "$half" "$work/other/Drusk.so"
run other.log "${common[@]}" --plugins "$work/other" --replay "$work/b.rpl"
check "another build in the folder is named" grep -q "other/Drusk.so is not the build recorded" "$work/other.log"

# Bad files: code 2 and the file named, quickly.
size=$(stat -c %s "$work/b.rpl")
head -c $((size / 2)) "$work/b.rpl" >"$work/truncated.rpl"
cp "$work/b.rpl" "$work/flipped.rpl" && printf '\x55' | dd of="$work/flipped.rpl" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
cp "$work/b.rpl" "$work/future.rpl" && printf '\x63' | dd of="$work/future.rpl" bs=1 seek=8 conv=notrunc 2>/dev/null
cp "$work/recorded/summary.txt" "$work/text.rpl"
for bad in truncated flipped future text; do
  run "$bad.log" "${common[@]}" --plugins "$plugins" --replay "$work/$bad.rpl"
  check "a $bad replay ends with code 2" test "$rc" = 2
  check "a $bad replay's message names the file" grep -q "the replay $work/$bad.rpl cannot be played" "$work/$bad.log"
done
run missing.log "${common[@]}" --plugins "$plugins" --replay "$work/none.rpl"
check "a missing replay ends with code 2" test "$rc" = 2
run mixed.log "${common[@]}" --plugins "$plugins" --replay "$work/b.rpl" --seed 3
check "--replay with --seed is refused" grep -q "no --seed" "$work/mixed.log"

echo "replay files: $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
