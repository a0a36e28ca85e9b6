#!/usr/bin/env bash
# Tournaments: the same base seed gives the same report.json and battles.csv
# byte for byte whatever the number of workers, with the empty GL entry
# points or drawn offscreen, and as four shards merged; a battle's row is
# the headless battle of its seed; Ctrl-C writes the finished battles'
# report marked incomplete; merging refuses what does not belong together,
# saying what differs.
#
# usage: tests/arena/check_tournament.sh <arena> <plug-in folder> <work folder>
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=checks.sh
. "$here/checks.sh"
arena=$(realpath "$1") plugins=$(realpath "$2") work=$(realpath -m "$3")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# tournament <report folder> <arguments...>: a small tournament, its output in <folder>.log.
small=(--tournament 5 --duels 1 --seed 11 --frames 400)
tournament() {
  local dir=$1
  shift
  "$arena" --plugins "$plugins" --report "$dir" "$@" >"$dir.log" 2>&1
}

# Every GL name a plug-in imports is the arena's own, or a plug-in would
# reach the driver behind the empty entry points.
imported=$(for so in "$plugins"/*.so; do nm -D --undefined-only "$so"; done | awk '{print $2}' | grep -E '^glu?[A-Z]' | sort -u)
defined=$(nm -D --defined-only "$arena" | awk '{print $3}' | sort -u)
missing=$(comm -23 <(echo "$imported") <(echo "$defined") | tr '\n' ' ')
check "the arena defines every GL name the plug-ins import${missing:+ (not: $missing)}" test -z "$missing"

check "a tournament on 1 worker" tournament one "${small[@]}" --jobs 1
check "... on 4 workers" tournament four "${small[@]}" --jobs 4
check "1 and 4 workers: the same report.json and battles.csv" same one four
check "... and the same page" cmp -s one/report.html four/report.html
# The empty GL against drawing: the same battles, the same figures.
check "the same tournament drawn offscreen" tournament drawn "${small[@]}" --jobs 4 --draw --size 320x240
check "drawn and empty GL: the same report.json and battles.csv" same one drawn
check "the report has every battle" grep -q '"battles_done": 17,' one/report.json

# Shards: four of them merged are the single run.
for k in 1 2 3 4; do tournament "shard$k" "${small[@]}" --jobs 2 --shard "$k/4" || echo "FAIL shard $k/4"; done
check "a shard's report says which" grep -q '"shard": "2/4"' shard2/report.json
check "four shards merged" "$arena" --merge-reports shard1 shard2 shard3 shard4 --report merged
check "four shards merged: the single run's report.json and battles.csv" same one merged
check "... and its page" cmp -s one/report.html merged/report.html
check "three shards merge marked incomplete" \
  bash -c "'$arena' --merge-reports shard1 shard2 shard4 --report partial > partial.log &&
           grep -q 'missing shards: 3' partial.log &&
           grep -q '\"complete\": false' partial/report.json"
check "a shard merged twice is refused" bash -c "! '$arena' --merge-reports shard1 shard1 --report twice 2>/dev/null"
mkdir -p cut && cp shard2/battles.csv cut/ && head -c 300 shard2/report.json >cut/report.json
check "a cut-off report.json is refused, with its place" \
  bash -c "'$arena' --merge-reports shard1 cut --report cutoff 2>&1 | grep -q 'cut/report.json: parse error at line [0-9]*, column'"
# A shard of another tournament is refused, the message naming the shard and
# what differs: the seed (played), the version and a plug-in file (edited).
tournament other --tournament 5 --duels 1 --seed 12 --frames 400 --shard 2/4
mkdir -p version plugin && cp shard2/battles.csv version/ && cp shard2/battles.csv plugin/
sed 's/"version": "[^"]*"/"version": "0.0.1"/' shard2/report.json >version/report.json
sed "s/\(\"Quenral.so\", \"sha256\": \"\)[0-9a-f]*/\1$(printf '%064d' 0)/" shard2/report.json >plugin/report.json
while IFS='|' read -r dir said; do
  check "a shard of another tournament is refused: $said" \
    bash -c "'$arena' --merge-reports shard1 $dir --report mixed 2>&1 |
             grep -q 'shard 2/4 (.*/$dir) is of another tournament than .*/shard1: $said'"
done <<'CASES'
other|its base seed is 12, not 11
version|its version is 0.0.1, not [0-9.]*
plugin|its Quenral.so is another file (SHA-256 0\{64\}, not [0-9a-f]\{64\})
CASES

# What the report names: the version, the command and the plug-ins' hashes.
check "report.json names the project version" grep -q '"version": "[0-9]*\.[0-9]*\.[0-9]*"' one/report.json
check "report.json holds the command of the same battles" \
  grep -q '"command": "arena --tournament 5 --duels 1 --seed 11 --frames 400 --frame-ms 16 --plugins ' one/report.json
hash=$(sha256sum "$plugins/Quenral.so" | cut -d' ' -f1)
check "report.json holds each plug-in file's SHA-256" grep -q "\"file\": \"Quenral.so\", \"sha256\": \"$hash\"" one/report.json

# Battle 0 of the free-for-all is the headless battle of its seed with the
# cycle loadout.
row=$(sed -n 2p one/battles.csv)
check "battle 0 plays the base seed" test "$(cut -d, -f1-5 <<<"$row")" = "0,ffa,11,8,400"
"$arena" --headless --plugins "$plugins" --seed 11 --loadout cycle --frames 400 --size 320x240 --sheet 1 \
  --out "$work/headless" >/dev/null 2>&1
headless_tallies=$(for w in $("$here/../../tools/roster" --weapons); do
  for k in fired hits kills; do grep "^weapon\.$w\.$k=" headless/summary.txt | cut -d= -f2; done
done | tr '\n' ' ')
# Columns of a weapon: ships fired hits kills deaths suicides damage energy.
row_tallies=$(for w in 0 1 2 3; do cut -d, -f$((9 + 8 * w))-$((11 + 8 * w)) <<<"$row" | tr ',' '\n'; done | tr '\n' ' ')
check "battle 0's fired, hits and kills are the headless battle's ($row_tallies)" test "$row_tallies" = "$headless_tallies"

# Ctrl-C: the terminal sends it to the arena and its workers, the running
# battles finish, the report of the finished ones is written, incomplete.
set -m
"$arena" --plugins "$plugins" --report stopped --tournament 2000 --seed 3 --frames 400 --jobs 2 >stopped.log 2>&1 &
pid=$!
set +m
for _ in $(seq 100); do grep -q '^battles [1-9]' stopped.log && break; sleep 0.1; done
kill -INT -- "-$pid"
wait "$pid"
rc=$?
check "Ctrl-C: exit code 130 after the report (got $rc)" test "$rc" = 130
check "... which says it stopped" grep -q 'stopping: the . running battles finish' stopped.log
done_count=$(grep -o '"battles_done": [0-9]*' stopped/report.json | grep -o '[0-9]*$')
check "... a report marked incomplete" grep -q '"complete": false' stopped/report.json
check "... with the ${done_count:-no} finished battles, one row each" \
  test "${done_count:-0}" -gt 0 -a "${done_count:-0}" -lt 2000 -a "$(($(wc -l <stopped/battles.csv) - 1))" = "${done_count:-x}"

# Options that do not go together, in one line each.
# The ratings' anchor: rated 0, named in the command; a name no weapon has
# is refused before a battle is played.
tournament anchored --duels 2 --seed 11 --frames 200 --rating-anchor Velstra
check "--rating-anchor: the anchor is rated 0" grep -q '"weapon": "Velstra", "rating": {"value": 0,' anchored/report.json
check "... and named in the command" grep -q '"command": "arena .*--rating-anchor Velstra' anchored/report.json
check "an anchor none of the weapons is refused" \
  bash -c "'$arena' --plugins '$plugins' --duels 1 --rating-anchor Nobody --report nobody 2>&1 | grep -q 'is none of the weapons'"
check "--jobs without a tournament is refused" \
  bash -c "'$arena' --jobs 2 2>&1 | grep -q 'arena: --jobs belongs to --tournament or --duels'"
check "a tournament writes no video" \
  bash -c "'$arena' --tournament 2 --video v.webm 2>&1 | grep -qE 'has no place in a tournament|built without video'"
check "duels need an even number of ships" bash -c "'$arena' --duels 1 --ships 3 2>&1 | grep -q 'even --ships'"

echo "tournaments: $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
