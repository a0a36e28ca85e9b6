#!/usr/bin/env bash
# What a user meets before a battle starts: a display that is not there, bad
# options, broken plug-in folders, a summary that cannot be written. Each
# case runs the arena with a time limit (a window nobody sees would never
# end) and checks its exit code and the first line of what it said.
#
# usage: tests/arena/check_cli.sh <arena> <plug-in folder> <work folder> <window: ON|OFF> <video: ON|OFF>
set -uo pipefail
arena=$(realpath "$1") plugins=$(realpath "$2") work=$(realpath -m "$3") window=$4 video=$5
rm -rf "$work" && mkdir -p "$work"
failures=0

# A copy of the plug-in folder with one file broken: its path.
broken_folder() { # broken_folder <name> <file> <missing|short>
  local dir="$work/$1"
  mkdir -p "$dir" && cp "$plugins"/*.so "$plugins"/*.tga "$dir"/
  if [ "$3" = missing ]; then rm "$dir/$2"; else head -c 10 "$plugins/$2" >"$dir/$2"; fi
  echo "$dir"
}
missing_tga=$(broken_folder missing-tga zarvik.tga missing)
short_tga=$(broken_folder short-tga Rocket.tga short)
missing_so=$(broken_folder missing-so Velstra.so missing)

# expect <what> <exit code> <text the output must hold> [env...] -- <arena args...>
expect() {
  local what=$1 want=$2 text=$3
  shift 3
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  local out rc
  out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "${env[@]}" timeout 60 "$arena" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $what: exit code $rc, $want expected$([ "$rc" = 124 ] && echo ": it did not end")"
    echo "$out" | head -n 5 | sed 's/^/     /'
    failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $what: no \"$text\" in:"
    echo "$out" | head -n 5 | sed 's/^/     /'
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}
short=(--frames 3 --size 160x120 --sheet 1 --plugins "$plugins" --out "$work/out")

# Options: one line each, pointing at --help.
expect "a seed that is not a number" 1 "arena: --seed takes a whole number" -- --seed abc
expect "a seed that overflows" 1 "arena: --seed takes a whole number" -- --seed 18446744073709551616
expect "a size with a third number" 1 "arena: --size takes WxH" -- --size 800x600x3
expect "an unknown option" 1 "arena: unknown option: --fast (see arena --help)" -- --fast
for args in "--seed abc" "--fast" "--size 1x1"; do
  # shellcheck disable=SC2086 # the words of the case
  lines=$(cd "$work" && "$arena" $args 2>&1 | wc -l)
  if [ "$lines" -eq 1 ]; then echo "ok   '$args' says one line"; else
    echo "FAIL '$args' says $lines lines, one expected"; failures=$((failures + 1)); fi
done
expect "the largest seed" 0 "seed 18446744073709551615" -- --headless "${short[@]}" --seed 18446744073709551615

# Files, named with their full paths.
expect "a missing ship texture" 2 "arena: $missing_tga/zarvik.tga is missing" -- --headless "${short[@]}" --plugins "$missing_tga"
expect "a short rocket texture" 2 "arena: $short_tga/Rocket.tga is too short" -- --headless "${short[@]}" --plugins "$short_tga"
expect "a missing weapon plug-in" 2 "arena: $missing_so/Velstra.so is missing" -- --headless "${short[@]}" --plugins "$missing_so"
if [ "$video" = ON ]; then
  expect "a video of another kind" 1 "arena: --video takes a .webm or .mp4 file" -- --video battle.avi
  expect "a video that cannot be written, before the battle" 1 \
    "arena: cannot write the video $missing_tga/Zarvik.so/v.webm" -- --headless "${short[@]}" --video "$missing_tga/Zarvik.so/v.webm"
else
  expect "--video in a build without FFmpeg's libraries" 1 "arena: --video: this arena was built without video" -- --video v.webm
fi
expect "a summary that cannot be written, before the battle" 1 \
  "arena: cannot write the summary $work/no-such-folder/s.txt: No such file or directory" -- --headless "${short[@]}" --summary no-such-folder/s.txt
# No EGL driver to be found (the dispatch library finds no vendor): the
# headless context's failure in the arena's own words, on one line.
expect "no headless OpenGL context" 1 "arena: no headless OpenGL context: no EGL surfaceless platform (EGL error 0x" \
  __EGL_VENDOR_LIBRARY_FILENAMES="$work/no-such-vendor.json" -- --headless "${short[@]}"

# No display: never a window nobody sees.
if [ "$window" = ON ]; then
  expect "--windowed without a display fails" 1 "arena: no window: no display" -- --windowed "${short[@]}"
  expect "--windowed with a stale DISPLAY fails" 1 "arena: no window: no display" DISPLAY=:97 -- --windowed "${short[@]}"
  expect "--windowed on SDL's dummy driver fails" 1 "dummy video driver" SDL_VIDEODRIVER=dummy DISPLAY=:97 -- --windowed "${short[@]}"
  expect "--windowed on SDL's offscreen driver fails" 1 "offscreen video driver" SDL_VIDEODRIVER=offscreen -- --windowed "${short[@]}"
  # Without XDG_RUNTIME_DIR, SDL's Wayland driver would print its own error
  # first: the arena's explanation is the first line.
  first=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 60 "$arena" --windowed "${short[@]}" 2>&1 | head -n 1)
  if [[ $first == "arena: no window: no display"* ]]; then echo "ok   no XDG_RUNTIME_DIR: the arena's line comes first"; else
    echo "FAIL no XDG_RUNTIME_DIR: the first line is: $first"; failures=$((failures + 1)); fi
  expect "a stale DISPLAY goes headless and says why" 0 "arena: going on headless" DISPLAY=:97 -- "${short[@]}"
  if [ -f "$work/out/arena-final.png" ]; then echo "ok   ... and writes its pictures"; else
    echo "FAIL ... and writes no pictures"; failures=$((failures + 1)); fi
else
  expect "--windowed in a build without SDL2 fails" 1 "arena: built without SDL2" -- --windowed "${short[@]}"
fi

echo "arena options and messages: $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
