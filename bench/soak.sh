#!/usr/bin/env bash
# soak.sh - endurance: the headless arena for many frames at 8 and at 64
# ships, sampling its resident memory, then each plug-in loaded and unloaded
# many times in one process with a little play between. Prints a report on
# standard output: bench/soak.sh > build/soak.txt keeps it, and a full run
# is published beside the benchmark's figures of the same machine with
# bench/soak.sh > bench/results/MACHINE/soak.txt.
#
#     bench/soak.sh [BUILD] [FRAMES_8] [FRAMES_64] [CYCLES]
#
# Defaults: build, 100000, 20000, 1000 (several minutes). CI runs a short
# one: bench/soak.sh build 2000 300 20.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames8=${2:-100000}
frames64=${3:-20000}
cycles=${4:-1000}

cmake -S . -B "$build" > /dev/null
cmake --build "$build" -j8 --target arena load_cycles > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Resident memory of process $1 in KB, or nothing once it has gone.
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2> /dev/null || true; }

# arena_soak SHIPS FRAMES: one headless battle, resident memory sampled
# twice a second; prints one report line.
arena_soak() {
    local ships=$1 frames=$2 out="$work/arena-$1"
    mkdir -p "$out"
    "$build/bin/arena" --headless --ships "$ships" --frames "$frames" --seed 11 --loadout cycle \
        --sheet 4 --out "$out" --summary "$out/summary.txt" > "$out/log.txt" 2>&1 &
    local pid=$! samples=()
    while kill -0 "$pid" 2> /dev/null; do
        local kb
        kb=$(rss_kb "$pid")
        [ -n "$kb" ] && samples+=("$kb")
        sleep 0.5
    done
    wait "$pid" || { echo "arena failed:"; tail -5 "$out/log.txt"; exit 1; }
    local n=${#samples[@]}
    [ "$n" -gt 0 ] || samples=(0)
    n=${#samples[@]}
    # After warm-up: the sample a tenth of the way through the run.
    local warm=${samples[$((n > 10 ? n / 10 : n - 1))]} end=${samples[$((n - 1))]} peak=0 s
    for s in "${samples[@]}"; do ((s > peak)) && peak=$s; done
    local summary="$out/summary.txt"
    local shots particles ms
    shots=$(awk -F= '/^weapon\..*\.peak_shots=/ { t += $2 } END { print t + 0 }' "$summary")
    particles=$(awk -F= '/^weapon\..*\.peak_particles=/ || /^ship_particles\.peak=/ { t += $2 } END { print t + 0 }' "$summary")
    ms=$(awk -F= '/^ms_per_frame=/ { print $2 }' "$out/timing.txt")
    awk -v s="$ships" -v f="$frames" -v ms="$ms" -v w="$warm" -v e="$end" -v p="$peak" -v sh="$shots" \
        -v pa="$particles" 'BEGIN { printf "%6d %8d %10.2f %12.1f %10.1f %10.1f %10d %14d\n", s, f, ms, w / 1024, e / 1024, p / 1024, sh, pa }'
}

echo "arena, headless (resident memory in MB; peaks summed over the plug-ins, particles as the host estimates them)"
printf '%6s %8s %10s %12s %10s %10s %10s %14s\n' ships frames ms/frame after-warmup end peak peak-shots peak-particles
arena_soak 8 "$frames8"
arena_soak 64 "$frames64"
echo
echo "load and unload, $cycles cycles per plug-in in one process (resident memory)"
"$build/bench/load_cycles" "$build/plugins" "$cycles"
