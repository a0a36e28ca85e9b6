#!/usr/bin/env bash
# Fuzzes the TGA reader for a bounded time, then the arena's replay reader
# for at most 30 seconds of it, and fails on any crash, leak, sanitizer
# report or broken promise of a reader.
#
#   fuzz/run.sh [seconds] [build folder]
#
# Defaults: 60 seconds, <repository>/build-fuzz. Needs clang with libFuzzer
# (Debian: clang, libclang-rt-14-dev). A crashing input is left in the build
# folder as crash-<sha1>; rerun it with: <build>/tga_fuzzer <that file>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

# Seeds: small valid files of each layout the reader handles, and a few
# that it rejects.
seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$seeds" "$corpus"
# header <id length> <image type> <width> <height> <depth> <descriptor>
header() {
  printf "\\x$(printf %02x "$1")\\x00\\x$(printf %02x "$2")\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
  printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))"
  printf "\\x$(printf %02x $(($4 & 255)))\\x$(printf %02x $(($4 >> 8)))"
  printf "\\x$(printf %02x "$5")\\x$(printf %02x "$6")"
}
{ header 0 2 2 2 24 0; printf 'ABCDEFGHIJKL'; } >"$seeds/rgb-2x2.tga"
{ header 3 2 2 1 32 40; printf 'id!'; printf 'abcdefgh'; } >"$seeds/rgba-top-down-id.tga"
{ header 0 2 1 3 24 16; printf 'xyz1'; } >"$seeds/rgb-right-left-short.tga"
{ header 0 2 3 2 24 0; printf '0123456789abcdefgh'; } >"$seeds/rgb-odd-width.tga"
{ header 0 2 2 2 16 0; printf '01234567'; } >"$seeds/rgb16.tga"
{ header 0 10 2 2 24 0; printf '\x81ABC\x81DEF'; } >"$seeds/rle.tga"
printf 'short' >"$seeds/short.tga"

# Standard error of the target carries the runtime error lines of rejected
# inputs; libFuzzer's own report and the sanitizers' still reach the log.
"$build/tga_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/" \
  "$corpus" "$seeds"

# The replay reader: a small valid file and its payload as seeds.
replay_seconds=$((seconds < 30 ? seconds : 30))
mkdir -p "$build/replay-seeds" "$build/replay-corpus"
"$build/replay_seeds" "$build/replay-seeds"
"$build/replay_fuzzer" \
  -max_total_time="$replay_seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/replay-" \
  "$build/replay-corpus" "$build/replay-seeds"
echo "fuzz: clean for ${seconds}s (TGA) and ${replay_seconds}s (replays)"
