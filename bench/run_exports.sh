#!/usr/bin/env bash
# run_exports.sh - times the plug-ins' exports with the same calls on the
# three builds (export_timing: the .so files natively, the DLLs under Wine),
# pinned to one core, and writes one report per build.
#
#     bench/run_exports.sh [--publish MACHINE] BUILD BUILD-I386 BUILD-WIN32 [CORE] [FRAMES] [RUNS]
#
# Defaults: core 2, 600 frames, best of 3 runs. The reports go to
# exports-64.txt, exports-i386.txt and exports-win32.txt in BUILD/bench-results/,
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
    echo "usage: bench/run_exports.sh [--publish MACHINE] BUILD BUILD-I386 BUILD-WIN32 [CORE] [FRAMES] [RUNS]" >&2
    exit 2
fi
builds=("$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")")
kinds=(64 i386 win32)
core=${4:-2}
frames=${5:-600}
runs=${6:-3}
if [ -n "$publish" ]; then
    out=$root/bench/results/$publish
else
    out=${builds[0]}/bench-results
fi
mkdir -p "$out"

for k in 0 1 2; do
    build=${builds[$k]}
    cmake --build "$build" -j8 --target export_timing > /dev/null
    report=$out/exports-${kinds[$k]}.txt
    # The program runs in the plug-in folder, where the plug-ins and their
    # textures are.
    if [ "${kinds[$k]}" = win32 ]; then
        (cd "$build/plugins" && WINEPREFIX="$build/wine-prefix" taskset -c "$core" \
            bash "$root/tests/win32/wine_run.sh" ../bench/export_timing.exe "$frames" "$runs") > "$report"
    else
        (cd "$build/plugins" && taskset -c "$core" "$build/bench/export_timing" "$frames" "$runs") > "$report"
    fi
    echo "wrote $report"
done

# The same calls must give the same answers on every build.
# The Windows report has CRLF line ends.
digests() { tr -d '\r' < "$1" | awk '{print $1, $2, $NF}'; }
if ! cmp -s <(digests "$out/exports-64.txt") <(digests "$out/exports-i386.txt") ||
   ! cmp -s <(digests "$out/exports-64.txt") <(digests "$out/exports-win32.txt"); then
    echo "bench/run_exports.sh: the builds' digests differ" >&2
    exit 1
fi
echo "digests equal on all three builds"
