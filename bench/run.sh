#!/usr/bin/env bash
# run.sh - runs the benchmark suite pinned to one core, three repetitions,
# and writes bench.json (the figures, medians) and bench.png (their plot,
# bench/plot.sh: matplotlib, Debian's python3-matplotlib).
#
#     bench/run.sh [--publish MACHINE] [--i386] [BUILD] [CORE] [MIN_TIME]
#
# Defaults: build-bench, core 2, 0.5 s per figure. --i386 measures the
# i386 Linux build instead (default folder build-bench-i386, configured
# with cmake/i386-linux.cmake), writing bench-i386.json and bench-i386.png. The figures go to
# BUILD/bench-results/, so a run changes no tracked file; --publish MACHINE
# writes them to bench/results/MACHINE/ instead (MACHINE names the machine
# they were taken on, e.g. epyc-15vcpu), beside the figures published before.
# Other work on the machine moves the times; the ratios move much less,
# since every row runs beside its bound in the same iteration.
set -euo pipefail
cd "$(dirname "$0")/.."
publish=""
if [ "${1:-}" = --publish ]; then
    publish=${2:-}
    case "$publish" in
        "" | */* | .*) echo "bench/run.sh: --publish needs a machine name (no slash), e.g. epyc-15vcpu" >&2; exit 2 ;;
    esac
    shift 2
fi
kind=""
configure=()
if [ "${1:-}" = --i386 ]; then
    kind=-i386
    configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    shift
fi
build=${1:-build-bench$kind}
core=${2:-2}
min_time=${3:-0.5}
if [ -n "$publish" ]; then
    out=bench/results/$publish
else
    out=$build/bench-results
fi

bench/plot.sh --check # before the run, not after it
cmake -S . -B "$build" -DPLUGINS_BENCH=ON "${configure[@]}" > /dev/null
cmake --build "$build" -j8 --target kit_bench
mkdir -p "$out"
out=$(realpath "$out")
# Started from its build folder: the JSON names the executable as it was
# started, and a published file must not name this machine's folders.
(cd "$build" && taskset -c "$core" bench/kit_bench --benchmark_min_time="$min_time" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true \
    --benchmark_out="$out/bench$kind.json" --benchmark_out_format=json)
bench/plot.sh "$out/bench$kind.json" "$out/bench$kind.png"
echo "wrote $out/bench$kind.json and $out/bench$kind.png"
