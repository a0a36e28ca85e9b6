#!/usr/bin/env bash
# run.sh - runs the benchmark suite pinned to one core, three repetitions,
# and writes bench.json (the figures, medians) and bench.png (their plot).
#
#     bench/run.sh [--publish MACHINE] [BUILD] [CORE] [MIN_TIME]
#
# Defaults: build-bench, core 2, 0.5 s per figure. The figures go to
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
build=${1:-build-bench}
core=${2:-2}
min_time=${3:-0.5}
if [ -n "$publish" ]; then
    out=bench/results/$publish
else
    out=$build/bench-results
fi

cmake -S . -B "$build" -DPLUGINS_BENCH=ON > /dev/null
cmake --build "$build" -j8 --target kit_bench kit_plot
mkdir -p "$out"
# Relative paths only: the JSON names the executable as it was started.
taskset -c "$core" "$build/bench/kit_bench" --benchmark_min_time="$min_time" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true \
    --benchmark_out="$out/bench.json" --benchmark_out_format=json
"$build/bench/kit_plot" "$out/bench.json" "$out/bench.png"
echo "wrote $out/bench.json and $out/bench.png"
