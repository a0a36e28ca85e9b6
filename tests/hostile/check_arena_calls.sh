#!/usr/bin/env bash
# The arena given, with --extra-weapon, a weapon that misbehaves inside its
# calls or its load (tests/hostile/hostile_weapon.cpp, tests/faulty/faulty.cpp):
# one row per case, with the arena's exit status and the lines it must (or,
# after "!", must not) write. After every run the temporary folder (TMPDIR)
# holds nothing at all: no copy of a plug-in, no folder of copies.
#
# usage: check_arena_calls.sh <arena> <plug-in folder> <hostile folder> <fifo folder> <scratch folder>
#                             <null_write> <hang_export> <hang_startup>
set -uo pipefail
arena=$1 plugins=$2 hostile=$3 fifo_folder=$4 scratch=$5 null_write=$6 hang_export=$7 hang_startup=$8
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
export TMPDIR=$scratch/tmp
ulimit -c 0 # a crash leaves no core file
# A sanitizer build's own handlers would stop at the faults first.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:handle_segv=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0"
# The FIFO the fifo_needed weapon's library is looked for as.
rm -rf "$fifo_folder"
mkdir -p "$fifo_folder"
mkfifo "$fifo_folder/libhostile_fifo_needed.so"
failures=0

# row <case> <library> <exit status> <pattern>...: a 40-frame battle with the
# library in Drusk's place; each pattern an ERE one line of the output must
# match, or with a leading "!" none may.
row() {
  local name=$1 lib=$2 want=$3 log=$scratch/$1.log
  shift 3
  timeout 60 "$arena" --headless --frames 40 --size 160x120 --sheet 1 --seed 3 --loadout cycle --call-timeout 0.5 \
    --plugins "$plugins" --out "$scratch/out" --extra-weapon "$lib" </dev/null >"$log" 2>&1
  local rc=$? bad=""
  [ "$rc" = "$want" ] || bad="exit $rc, $want expected"
  for pattern in "$@"; do
    if [ "${pattern:0:1}" = "!" ]; then
      grep -qE -- "${pattern:1}" "$log" && bad="${bad:+$bad; }a line matches ${pattern:1}"
    else
      grep -qE -- "$pattern" "$log" || bad="${bad:+$bad; }no line matches $pattern"
    fi
  done
  local left
  left=$(find "$TMPDIR" -mindepth 1 -print -quit)
  [ -z "$left" ] || bad="${bad:+$bad; }left $left in the temporary folder"
  rm -rf "${TMPDIR:?}"/*
  if [ -z "$bad" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: $bad"
    sed 's/^/     /' "$log" | grep -v "^     frame " | head -n 8
    failures=$((failures + 1))
  fi
}

h=$hostile/hostile_calls_
ended="the battle did not finish$"
crashed="; the arena ends by the signal$"
late="did not return within 0.5 s \(--call-timeout\); the arena ends$"
n() { basename "$1" .so; } # the name the arena gives a weapon

# Ended from inside: exit code 3, the call named.
row "_exit in an export" "${h}underscore_exit.so" 3 \
  "^arena: the process was ended \(_exit 0\) by a plug-in during $(n "${h}underscore_exit")'s rs_inv_lib \(frame 3\); $ended"
row "_exit in the start-up" "${h}startup_underscore_exit.so" 3 \
  "^arena: the process was ended \(_exit 0\) by a plug-in during loading ${h}startup_underscore_exit.so; $ended"
row "a SIGSEGV handler of its own calling _exit" "${h}handler_exit.so" 3 \
  "^arena: the process was ended \(_exit 0\) by a plug-in during $(n "${h}handler_exit")'s rs_inv_lib \(frame 3\); $ended"

# Crashes: the call named, then the signal's own end.
row "a write through null" "$null_write" 139 "^arena: segmentation fault in $(n "$null_write")'s rs_inv_lib \(frame 3\)$crashed"
row "abort" "${h}abort.so" 134 "^arena: abort in $(n "${h}abort")'s rs_inv_lib \(frame 3\)$crashed"
row "a trap" "${h}trap.so" 132 "^arena: illegal instruction in $(n "${h}trap")'s rs_inv_lib \(frame 3\)$crashed"
row "an integer division by zero" "${h}divide.so" 136 \
  "^arena: arithmetic exception in $(n "${h}divide")'s rs_inv_lib \(frame 3\)$crashed"
row "a stack overflow" "${h}stack.so" 139 "^arena: segmentation fault in $(n "${h}stack")'s rs_inv_lib \(frame 3\)$crashed"
row "a call through null" "${h}null_call.so" 139 \
  "^arena: segmentation fault in $(n "${h}null_call")'s rs_inv_lib \(frame 3\)$crashed"
row "a crash in the start-up, from its private copy" "${h}startup_crash.so" 139 \
  "^arena: segmentation fault in loading ${h}startup_crash.so$crashed"
row "a SIGSEGV handler of its own from the start-up" "${h}early_handler.so" 139 \
  "^arena: warning: $(n "${h}early_handler") put its own handler on signal 11 \(segmentation fault\); the arena puts its own back" \
  "^arena: segmentation fault in $(n "${h}early_handler")'s rs_inv_lib \(frame 30\)$crashed"

# Calls that never return: named after --call-timeout, exit code 4.
row "an endless loop in an export" "$hang_export" 4 "^arena: $(n "$hang_export")'s rs_inv_lib \(frame 3\) $late"
row "a SIGSEGV handler of its own that returns" "${h}handler_returns.so" 4 \
  "^arena: $(n "${h}handler_returns")'s rs_inv_lib \(frame 3\) $late"
row "a start-up that never returns" "$hang_startup" 4 "^arena: loading $hang_startup $late"
row "a needed library that is a FIFO" "${h}fifo_needed.so" 4 "^arena: loading ${h}fifo_needed.so $late"

# Noticed and said once; the battle plays on.
row "the x87 control word left changed" "${h}x87.so" 0 \
  "^arena: warning: $(n "${h}x87")'s wp_add_new \(frame [0-9]+, ship [0-9]+\) left the x87 control word changed \(0x033F -> 0x003F\)"
row "the SSE control word left changed" "${h}mxcsr.so" 0 \
  "^arena: warning: $(n "${h}mxcsr")'s wp_add_new \(frame [0-9]+, ship [0-9]+\) left the SSE control word changed \(MXCSR 0x1F80 -> 0x7F80\)"
row "a write through a record's address kept from an earlier call" "${h}stale_write.so" 0 \
  "^arena: warning: $(n "${h}stale_write")'s rs_inv_lib \(frame [0-9]+\) changed ship [0-9]+'s hull \(byte 32\), a record it was not given"
row "a thread of its own writing a hull" "${h}thread_hull.so" 0 \
  "^arena: warning: ship [0-9]+'s hull \(byte 32\) changed (since the last call given|outside the calls given) its record"
row "get_wpcol returning garbage" "${h}wpcol_garbage.so" 0 \
  "^arena: warning: $(n "${h}wpcol_garbage")'s get_wpcol \(frame 1\) returned 926365495, no shot count" "!926365495 "

rm -rf "$fifo_folder"
[ "$failures" = 0 ] && echo "arena: every plug-in misbehaving in its calls named, nothing left behind"
exit $((failures > 0))
