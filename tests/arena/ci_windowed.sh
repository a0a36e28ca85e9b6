#!/usr/bin/env bash
# Runs the windowed arena under a virtual X server for a bounded number of
# frames with the AI flying every ship, and checks that a real window opened
# (SDL's X11 driver, not a fallback that shows nothing) and that it ends
# cleanly.
#
# usage: tests/arena/ci_windowed.sh [build folder]   (default: ./build)
set -euo pipefail
build=${1:-build}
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

log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
# --windowed: fail rather than fall back to headless if no window opens.
timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$arena" --windowed --watch --frames "$frames" --size 800x600 >"$log" 2>&1
rc=$?
set -e
cat "$log"
if [ "$rc" -ne 0 ]; then
  echo "ci_windowed: the windowed arena ended with exit code $rc" >&2
  exit 1
fi
if ! grep -q "^arena: windowed (SDL video driver x11)" "$log"; then
  echo "ci_windowed: the arena did not open an X11 window" >&2
  exit 1
fi
if ! grep -q "^$frames frames" "$log"; then
  echo "ci_windowed: the arena did not report $frames frames" >&2
  exit 1
fi
echo "ci_windowed: $frames frames in an X11 window, clean exit"
