#!/usr/bin/env bash
# Replays across builds. "record" (the 64-bit suite) records three headless
# battles into a known folder, an AI battle past its first respawns, one
# with the example weapon in Drusk's place, and an A/B run's battle with the
# example and its copy in the fifth and sixth places (played again from the
# run's report), with their unpacked forms (--export-raw) for the Windows
# player. "play" (another build) plays them against its own plug-ins: every
# frame's hash must match (exit code 0).
#
# usage: tests/arena/check_replay_builds.sh record|play <arena> <plug-in folder> <Ember> <replay folder>
#        <work folder> <EmberCopy: the example under another name, beside it>
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
mode=$1 arena=$2 plugins=$3 ember=$4 replays=$5 work=$6 copy=$7
rm -rf "$work" && mkdir -p "$work"
common=(--headless --size 160x120 --sheet 1 --out "$work/out" --plugins "$plugins")

# play <name>: the replay <name>.rpl against this build's plug-ins (the
# example weapon named: the recorded path is the recording build's).
play() {
  local extra=()
  # The example's folder holds its copy too: the fifth and sixth places
  # are found beside it.
  [ "$1" != ai ] && extra=(--extra-weapon "$ember")
  "$arena" "${common[@]}" --replay "$replays/$1.rpl" "${extra[@]}" >"$work/play-$1.log" 2>&1
  local rc=$?
  check "$1.rpl plays as recorded, every frame's hash (code $rc, see $work/play-$1.log)" \
    bash -c "test $rc = 0 && grep -q 'frames played as recorded' '$work/play-$1.log'"
}

if [ "$mode" = record ]; then
  rm -rf "$replays" && mkdir -p "$replays"
  "$arena" "${common[@]}" --seed 42 --ships 8 --frames 900 --record "$replays/ai.rpl" >"$work/ai.log" 2>&1
  check "the AI battle records" test $? = 0
  "$arena" "${common[@]}" --seed 5 --ships 8 --frames 600 --layout ring --loadout cycle --extra-weapon "$ember" \
    --record "$replays/ember.rpl" >"$work/ember.log" 2>&1
  check "the example weapon's battle records" test $? = 0
  "$arena" --plugins "$plugins" --ab "$ember" "$copy" --max-pairs 1 --ships 6 --frames 600 --jobs 2 \
    --report "$work/ab" >"$work/ab.log" 2>&1
  check "the A/B run of the example and its copy plays" test $? = 0
  "$arena" --replay "$work/ab" --battle 0 --record "$replays/extras.rpl" >"$work/extras.log" 2>&1
  check "its first battle records, as its report says" test $? = 0
  for name in ai ember extras; do
    "$arena" --replay "$replays/$name.rpl" --plugins "$plugins" --export-raw "$replays/$name.raw" \
      >"$work/raw-$name.log" 2>&1
    check "$name.rpl exported unpacked" test $? = 0
    check "$name.raw starts ARENARAW" bash -c "head -c 8 '$replays/$name.raw' | grep -q ARENARAW"
  done
fi
play ai
play ember
play extras
echo "replays across builds ($mode): $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
