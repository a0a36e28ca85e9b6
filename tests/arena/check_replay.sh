#!/usr/bin/env bash
# A seeded headless battle repeats bit for bit: the same seed twice gives the
# same summary and the same pictures, byte for byte; another seed gives
# another battle. The ship plug-in's own draws (spawn jitter, respawns) are
# in it: the default layout spreads the ships by them, and the battle runs
# past the first respawns.
#
# usage: tests/arena/check_replay.sh <arena> <plug-in folder> <work folder> [video: ON|OFF]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
arena=$1 plugins=$2 work=$3 video=${4:-OFF}
files=(summary.txt arena-final.png arena-sheet.png)
extra=()
if [ "$video" = ON ]; then
  files+=(battle.webm)
  extra=(--video "$work/out/battle.webm")
fi
rm -rf "$work" && mkdir -p "$work"

# battle <seed> <copy to>: one battle into the same folder each time (the
# summary names its pictures by path), its results copied away.
battle() {
  rm -rf "$work/out"
  "$arena" --headless --plugins "$plugins" --seed "$1" --frames 260 --ships 6 --size 320x240 --sheet 4 \
    --out "$work/out" "${extra[@]}" >"$work/$2.log" 2>&1 || { echo "FAIL the battle with seed $1 (see $work/$2.log)"; exit 1; }
  mkdir -p "$work/$2" && for f in "${files[@]}"; do cp "$work/out/$f" "$work/$2"/; done
}
battle 42 first
battle 42 second
battle 43 other

for f in "${files[@]}"; do
  check "seed 42 twice: the same $f" cmp "$work/first/$f" "$work/second/$f"
done
check "the battle ran past respawns" grep -qE '^respawns=[1-9]' "$work/first/summary.txt"
# The ships' lines differ with the seed: where they are, what they scored.
check "seed 43: another battle" bash -c "! diff -q <(grep '^ship\\.' '$work/first/summary.txt') \
  <(grep '^ship\\.' '$work/other/summary.txt') >/dev/null"
check "seed 43: another last picture" bash -c "! cmp -s '$work/first/arena-final.png' '$work/other/arena-final.png'"
echo "seeded battles: $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
