#!/usr/bin/env bash
# A tournament whose workers, files, signals and shard reports go wrong, a
# table per group, the cases made here:
#  - battles: a weapon (tournament_weapon.cpp) that hangs, stops, crashes,
#    kills itself, exits or forks in one battle; every other battle is still
#    played, its row the clean run's, the lost one named;
#  - output: a file-size limit, an fclose that fails (close_fails.c), a
#    folder that cannot be made; the old report stays whole, nothing is
#    left half written, and a folder that cannot be written is found before
#    the first battle;
#  - signals: SIGINT, SIGTERM and SIGHUP stop the run alike, the report
#    marked incomplete;
#  - merge inputs: one edit each to a shard's report, each refused with exit
#    code 2 and a message naming the file and the field.
#
# usage: check_tournament_faults.sh <arena> <plug-in folder> <work folder> <tournament weapon> <close_fails.so|none>
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../arena/checks.sh
. "$here/../arena/checks.sh"
arena=$(realpath "$1") plugins=$(realpath "$2") work=$(realpath -m "$3") weapon=$(realpath "$4") shim=$5
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
ulimit -c 0 # a crashing worker leaves no core file
# A sanitizer build leaves a worker's crash to the system, so it ends the
# same way, and a worker's exit in mid-battle is not a leak.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:handle_segv=0:detect_leaks=0"

# play <report folder> <arguments...>: a small tournament with the weapon as
# the fifth; its exit code in <folder>.rc, its output in <folder>.log.
small=(--tournament 6 --frames 60 --seed 5 --extra-weapon "$weapon")
play() {
  local dir=$1
  shift
  timeout 120 "$arena" --plugins "$plugins" --report "$dir" "$@" >"$dir.log" 2>&1
  echo $? >"$dir.rc"
}
rc_is() { test "$(cat "$1.rc")" = "$2"; }
said() { grep -qE -e "$2" "$1.log"; }
no_parts() { test -z "$(find "$1" -name '.*.part' -print -quit 2>/dev/null)"; }

play clean "${small[@]}" --jobs 2
check "the clean run" rc_is clean 0

# Battles: what | HOSTILE_DO | the load that does it (every: all) | workers |
# exit code | what is said | the battles played.
while IFS='|' read -r what fault at jobs rc message played; do
  mkdir -p "loads-$what"
  (
    export HOSTILE_DO=$fault HOSTILE_DIR=$work/loads-$what HOSTILE_AT=$at
    [ "$at" = every ] && export HOSTILE_EVERY=1
    play "$what" "${small[@]}" --jobs "$jobs" --battle-timeout 1
  )
  check "$what: exit code $rc (got $(cat "$what.rc"))" rc_is "$what" "$rc"
  check "$what: says /$message/" said "$what" "$message"
  check "$what: $played battles in the report" grep -q "\"battles_done\": $played," "$what/report.json"
  # Every battle played is the clean run's; the one lost is the one named.
  lost=$(grep -E '^arena: battle [0-9]+ .*; not played$' "$what.log" | cut -d' ' -f3)
  check "$what: the other battles are the clean run's" \
    cmp -s <(grep -vE "^(${lost//$'\n'/|}),ffa" clean/battles.csv) "$what/battles.csv"
done <<'CASES'
hang|hang|2|2|1|battle [0-9]+ \(seed [0-9]+\): it did not end within the bound of 1 s .*; not played|5
stopped|stop|2|2|0|battle [0-9]+ \(seed [0-9]+\): its worker was stopped past the bound of 1 s and was ended; given again|6
crash|crash|4|1|1|battle 4 \(seed 9\): it ended its worker process \(signal 11\); not played|5
exit|exit|1|1|1|battle 1 \(seed 6\): it ended its worker process \(exit code 3\); not played|5
killed|kill|3|2|0|battle [0-9]+ \(seed [0-9]+\): its worker process was killed \(signal 9\); given again|6
killed-always|kill|every|2|1|battle 5 \(seed 10\): its worker process was killed \(signal 9\), the second time; not played|0
fork|fork|0|1|1|a worker sent a row for battle 0, which had come in already \(refused\)|6
CASES

# Output: what | the limit or shim | the report folder | exit code | what is
# said | played (no: refused before the first battle). A folder that held
# the clean report still holds it, byte for byte.
part=$work/part
while IFS='|' read -r what how dir rc message played; do
  rm -rf "$dir" && mkdir -p "$part"
  if [ "$what" = not-a-folder ]; then : >"$part/afile"; else mkdir -p "$(dirname "$dir")"; fi
  [ "$played" = yes ] && cp -r clean "$dir"
  case $how in
    ulimit*)
      # The output through a pipe: the limit is the report's alone.
      (ulimit -f "${how#ulimit }" && exec "$arena" --plugins "$plugins" --tournament 6 --frames 60 --seed 6 \
        --extra-weapon "$weapon" --report "$dir") 2>&1 | cat >"$what.log"
      echo "${PIPESTATUS[0]}" >"$what.rc" ;;
    close*)
      if [ "$shim" = none ]; then echo "skip $what: no preloaded shim in this build"; continue; fi
      CLOSE_FAILS_MATCH=${how#close } LD_PRELOAD=$shim play "$work/$what" --tournament 6 --frames 60 --seed 6 \
        --extra-weapon "$weapon" --report "$dir" ;;
    none) play "$work/$what" "${small[@]}" --report "$dir" ;;
  esac
  check "$what: exit code $rc (got $(cat "$what.rc"))" rc_is "$what" "$rc"
  check "$what: says /$message/" said "$what" "$message"
  if [ "$played" = yes ]; then
    check "$what: the old report is whole" same clean "$dir"
    check "... and its page" cmp -s clean/report.html "$dir/report.html"
  else
    check "$what: refused before the first battle" bash -c "! grep -q 'battles in' '$what.log'"
  fi
  check "$what: no file half written" no_parts "$(dirname "$dir")"
done <<CASES
size-limit|ulimit 8|$part/size|1|cannot write $part/size/report.html: File too large \(the report's files are left as they were\)|yes
no-room|ulimit 0|$part/room|1|--report: cannot write $part/room: File too large|no
close-json|close .report.json|$part/json|1|cannot write $part/json/report.json: No space left on device|yes
close-early|close write-check|$part/early|1|--report: cannot write $part/early: No space left on device|no
not-a-folder|none|$part/afile/report|1|--report: cannot create $part/afile/report|no
CASES

# Signals: the signal | the exit code. Sent to the process group, as a
# terminal or a service manager does; the workers let their battles finish.
for sig_rc in INT:130 TERM:143 HUP:129; do
  sig=${sig_rc%:*} rc=${sig_rc#*:}
  set -m
  # No timeout(1) in between: it would pass the signal on a second time.
  HOSTILE_DO=slow HOSTILE_EVERY=1 "$arena" --plugins "$plugins" --report "sig$sig" \
    --tournament 200 --frames 60 --seed 5 --extra-weapon "$weapon" --jobs 2 >"sig$sig.log" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 100); do grep -q '^arena: weapons' "sig$sig.log" && break; sleep 0.1; done
  sleep 0.5
  kill "-$sig" -- "-$pid"
  wait "$pid"
  got=$?
  check "SIG$sig: exit code $rc (got $got)" test "$got" = "$rc"
  check "SIG$sig: says it stops" grep -q 'stopping: the . running battles finish' "sig$sig.log"
  done_count=$(grep -o '"battles_done": [0-9]*' "sig$sig/report.json" 2>/dev/null | grep -o '[0-9]*$')
  check "SIG$sig: a report marked incomplete" grep -q '"complete": false' "sig$sig/report.json"
  check "SIG$sig: its ${done_count:-no} finished battles, one row each" \
    test "${done_count:-0}" -gt 0 -a "${done_count:-0}" -lt 200 -a "$(($(wc -l <"sig$sig/battles.csv") - 1))" = "${done_count:-x}"
done

# Merge inputs: two shards; each case edits a copy of shard 1 (in its own
# folder, by the command given) and merges it with shard 2.
shards=(--tournament 4 --duels 1 --frames 60 --seed 3 --jobs 2)
for k in 1 2; do play "shard$k" "${shards[@]}" --shard "$k/2"; done
check "two shards played" bash -c "rc_is() { test \"\$(cat \"\$1.rc\")\" = 0; }; rc_is shard1 && rc_is shard2"
while IFS='|' read -r what edit rc message; do
  rm -rf "$what" && cp -r shard1 "$what"
  (cd "$what" && eval "$edit")
  timeout 60 "$arena" --merge-reports "$what" shard2 --report "merged-$what" >"$what.merge.log" 2>&1
  got=$?
  check "merge, $what: exit code $rc (got $got)" test "$got" = "$rc"
  [ -n "$message" ] && check "merge, $what: says /$message/" grep -qE -e "$message" "$what.merge.log"
done <<CASES
as-played|true|0|
duels|sed -i 's/"duels": 1,/"duels": 100000000,/' report.json|2|$work/duels/report.json: settings.duels is 100000000, outside \(0 to 1000000\)
battles|sed -i 's/"tournament": 4,/"tournament": 100000000,/' report.json|2|$work/battles/report.json: settings.tournament is 100000000, outside \(0 to 10000000\)
frames|sed -i 's/"frames": 60,/"frames": 0,/' report.json|2|$work/frames/report.json: settings.frames is 0, outside \(1 to 100000000\)
frame-ms|sed -i 's/"frame_ms": 16,/"frame_ms": "16",/' report.json|2|$work/frame-ms/report.json: settings.frame_ms is "16", not a whole number
seed|sed -i 's/"seed": 3,/"seed": -3,/' report.json|2|$work/seed/report.json: settings.seed is -3, not a whole number
shard|sed -i 's#"shard": "1/2"#"shard": "3/2"#' report.json|2|$work/shard/report.json: shard is "3/2", not K/N
odd-ships|sed -i 's/"ships": 0,/"ships": 3,/' report.json|2|$work/odd-ships/report.json: settings.ships is 3, odd
weapons|sed -i 's/"weapons": \["Tormak", /"weapons": ["Tormek", /' report.json && sed -i '1s/Tormak_/Tormek_/g' battles.csv|2|$work/weapons/report.json: weapons are not the weapons its settings fly
index|sed -i '2s/^0,/9999,/' battles.csv|2|$work/index/battles.csv:2: battle 9999 is none of the 16 battles its settings plan
other-shard|sed -i '2s/^0,/1,/' battles.csv|2|$work/other-shard/battles.csv:2: battle 1 is not one of shard 1/2's
twice|sed -i '2p' battles.csv|2|$work/twice/battles.csv:3: battle 0 is there twice
row-seed|sed -i '2s/^0,ffa,3,/0,ffa,4,/' battles.csv|2|$work/row-seed/battles.csv:2: battle 0 is not the battle its settings plan
dropped|sed -i '3d' battles.csv|2|$work/dropped/report.json: battles_done is 8, but battles.csv holds 7 rows
dropped-said|sed -i '3d' battles.csv && sed -i 's/"battles_done": 8,/"battles_done": 7,/' report.json|2|$work/dropped-said/report.json: complete is true, but battles.csv holds 7 of its 8 battles
planned|sed -i 's/"battles_planned": 8,/"battles_planned": 9,/' report.json|2|$work/planned/report.json: battles_planned is 9, but its settings plan 8 battles for shard 1/2
fired|awk -F, -v OFS=, 'NR == 2 { \$9 += 1 } 1' battles.csv >b && mv b battles.csv|2|$work/fired/report.json: free_for_all.weapons\[0\].fired is [0-9]+, but its rows in battles.csv add up to [0-9]+
CASES

# A merge whose report cannot be closed: refused, nothing put in place.
if [ "$shim" != none ]; then
  CLOSE_FAILS_MATCH=.battles.csv LD_PRELOAD=$shim "$arena" --merge-reports shard1 shard2 --report merged-close \
    >merge-close.log 2>&1
  got=$?
  check "merge, a close that fails: exit code 1 (got $got)" test "$got" = 1
  check "... saying so" grep -q "cannot write $work/merged-close/battles.csv: No space left on device" merge-close.log
  check "... and no report in its folder" test -z "$(ls -A merged-close)"
fi

echo "tournament faults: $([ "$failures" = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
