#!/usr/bin/env bash
# The windowed arena under a virtual X server:
#  1. the AI flying every ship for a bounded number of frames: a real window
#     opens (SDL's X11 driver, not a fallback that shows nothing) and the
#     arena ends cleanly;
#  2. a battle flown from scripted keys (ARENA_KEYS: held, pressed, Escape
#     to end it) recorded, then played back headless on this build, on the
#     i386 build's arena and by the Windows build's replay player under Wine
#     (where those builds are given), every frame's hash checked;
#  3. its replay played in the window with ] pressed: the seek plays on
#     undrawn and the frames played still match.
#
# usage: tests/arena/ci_windowed.sh [build folder] [i386 build folder] [Windows build folder]
#        (default: ./build; the other two are left out when not given)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-build} build_i386=${2:-} build_win32=${3:-}
arena="$build/bin/arena"
frames=300

if [ ! -x "$arena" ]; then
  echo "ci_windowed: $arena not found; build the arena first" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "ci_windowed: xvfb-run not found (apt-get install xvfb xauth)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/watch.log
fail() {
  echo "ci_windowed: $*" >&2
  exit 1
}
# windowed LOG ARGS...: the arena in a window of its own virtual X server;
# --windowed fails rather than falling back to headless.
windowed() {
  local out=$1
  shift
  set +e
  timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$arena" --windowed --size 800x600 "$@" >"$out" 2>&1
  local rc=$?
  set -e
  cat "$out"
  [ "$rc" -eq 0 ] || fail "the windowed arena ended with exit code $rc ($*)"
  grep -q "^arena: windowed (SDL video driver x11)" "$out" || fail "the arena did not open an X11 window ($*)"
}

windowed "$log" --watch --frames "$frames"
grep -q "^$frames frames" "$log" || fail "the arena did not report $frames frames"
echo "ci_windowed: $frames frames in an X11 window, clean exit"

# Ship 1 thrusts and fires, takes weapon 2, turns, and Escape ends the
# battle before its --frames: the script, not the limit, ended it.
keys="10 +Up +Space; 40 2; 120 -Up +Left; 200 -Left +Right; 300 -Right 3; 420 Escape"
ARENA_KEYS=$keys windowed "$work/record.log" --seed 11 --frames 900 --record "$work/window.rpl"
grep -q "^arena: replay .*window.rpl: 420 frames" "$work/record.log" ||
  fail "the scripted keys did not end the battle at refresh 420"

# played <build> <log> <program...>: the replay played by a program; every
# frame as recorded.
played() {
  local who=$1 out=$2
  shift 2
  set +e
  "$@" >"$out" 2>&1
  local rc=$?
  set -e
  if [ "$rc" -ne 0 ] || ! grep -q "frames played as recorded" "$out"; then
    cat "$out"
    fail "the windowed battle's replay parts or fails (code $rc): $*"
  fi
  echo "ci_windowed: the windowed battle plays as recorded by $who"
}
headless=(--headless --size 160x120 --sheet 1 --out "$work/out" --replay "$work/window.rpl")
played "the 64-bit arena" "$work/play-64.log" "$arena" "${headless[@]}"
if [ -n "$build_i386" ]; then
  played "the i386 arena" "$work/play-i386.log" "$build_i386/bin/arena" "${headless[@]}" --plugins "$build_i386/plugins"
fi
if [ -n "$build_win32" ]; then
  "$arena" --replay "$work/window.rpl" --export-raw "$work/window.raw" >/dev/null
  player=$(cd "$build_win32" && pwd)/tests/replay_player/replay_player.exe
  raw="Z:${work//\//\\}\\window.raw"
  (cd "$build_win32/plugins" && export WINEPREFIX="$PWD/../wine-prefix" &&
    played "the Windows player under Wine" "$work/play-win32.log" bash "$here/../win32/wine_run.sh" "$player" "$raw")
fi

# The seek: ] at refresh 3 jumps 5 s (312 frames of 16 ms) on, Escape ends
# the playback a few refreshes later, far past those few frames.
ARENA_KEYS="3 ]; 8 Escape" windowed "$work/seek.log" --replay "$work/window.rpl"
seen=$(sed -n 's/^arena: replay: \([0-9]*\) frames played as recorded.*/\1/p' "$work/seek.log")
if [ -z "$seen" ] || [ "$seen" -lt 312 ]; then
  fail "the seek did not play on past frame 312 (played ${seen:-none})"
fi
echo "ci_windowed: ] played $seen frames undrawn and as recorded"
