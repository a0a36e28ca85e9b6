#!/usr/bin/env bash
# run_exports.sh - times the plug-ins' exports with the same calls on the
# three builds (export_timing: the .so files natively, the DLLs under Wine),
# pinned to one core, and writes one report per build, every round kept.
#
#     bench/run_exports.sh [--publish MACHINE] BUILD BUILD-I386 BUILD-WIN32 [CORE] [FRAMES] [ROUNDS]
#
# Defaults: core 2, 600 frames, 3 rounds (one run of export_timing each).
# The reports go to exports-64.txt, exports-i386.txt and exports-win32.txt,
# and each row's min and median over the rounds on the three builds, with
# the load average before and after, to exports.txt, in BUILD/bench-results/,
# or with --publish MACHINE in bench/results/MACHINE/. The digests in the
# three reports must be equal: the same calls gave the same answers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
publish=""
if [ "${1:-}" = --publish ]; then
    publish=${2:-}
    case "$publish" in
        "" | */* | .*) echo "bench/run_exports.sh: --publish needs a machine name (no slash)" >&2; exit 2 ;;
    esac
    shift 2
fi
if [ $# -lt 3 ]; then
    echo "usage: bench/run_exports.sh [--publish MACHINE] BUILD BUILD-I386 BUILD-WIN32 [CORE] [FRAMES] [ROUNDS]" >&2
    exit 2
fi
builds=("$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")")
kinds=(64 i386 win32)
core=${4:-2}
frames=${5:-600}
rounds=${6:-3}
if [ -n "$publish" ]; then
    out=$root/bench/results/$publish
else
    out=${builds[0]}/bench-results
fi
mkdir -p "$out"

for k in 0 1 2; do
    cmake --build "${builds[$k]}" -j8 --target export_timing > /dev/null
    : > "$out/exports-${kinds[$k]}.txt"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The rounds alternate between the builds, so a busy spell of the machine
# falls on all three alike. The program runs in the plug-in folder, where
# the plug-ins and their textures are.
for ((r = 1; r <= rounds; ++r)); do
    for k in 0 1 2; do
        build=${builds[$k]}
        report=$out/exports-${kinds[$k]}.txt
        if [ "${kinds[$k]}" = win32 ]; then
            (cd "$build/plugins" && WINEPREFIX="$build/wine-prefix" taskset -c "$core" \
                bash "$root/tests/win32/wine_run.sh" ../bench/export_timing.exe "$frames" 1) >> "$report"
        else
            (cd "$build/plugins" && taskset -c "$core" "$build/bench/export_timing" "$frames" 1) >> "$report"
        fi
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for k in 0 1 2; do echo "wrote $out/exports-${kinds[$k]}.txt"; done

# Each row's min and median over the rounds, per build.
python3 - "$out" "$rounds" "$load_before" "$load_after" > "$out/exports.txt" <<'PY'
import sys

out, rounds, before, after = sys.argv[1:]
kinds = ["64", "i386", "win32"]
rows, figures = [], {}
for kind in kinds:
    for line in open(f"{out}/exports-{kind}.txt", encoding="utf-8"):
        words = line.split()
        unit = next((i for i, w in enumerate(words) if w.startswith("ns/")), None)
        if unit is None:
            continue
        row = (words[0], words[1], words[unit])
        if row not in rows:
            rows.append(row)
        figures.setdefault((row, kind), []).append(float(words[unit - 1]))


def median(v):
    v = sorted(v)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


print(f"{rounds} rounds; load average (1, 5, 15 min) before: {before}, after: {after}")
print("plug-in  row  unit  " + "  ".join(f"{k} min / median" for k in kinds))
for row in rows:
    cells = []
    for kind in kinds:
        v = figures.get((row, kind))
        cells.append(f"{min(v):.4g} / {median(v):.4g}" if v else "-")
    print("  ".join(row) + "  " + "  ".join(cells))
PY
echo "wrote $out/exports.txt"

# The same calls must give the same answers on every build.
# The Windows report has CRLF line ends.
digests() { tr -d '\r' < "$1" | awk '{print $1, $2, $NF}'; }
if ! cmp -s <(digests "$out/exports-64.txt") <(digests "$out/exports-i386.txt") ||
   ! cmp -s <(digests "$out/exports-64.txt") <(digests "$out/exports-win32.txt"); then
    echo "bench/run_exports.sh: the builds' digests differ" >&2
    exit 1
fi
echo "digests equal on all three builds"
