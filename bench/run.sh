#!/usr/bin/env bash
# run.sh - runs the benchmark suite pinned to one core, three repetitions,
# and writes docs/bench.json (the figures, medians) and docs/bench.png
# (their plot).
#
#     bench/run.sh [BUILD] [CORE] [MIN_TIME]
#
# Defaults: build-bench, core 2, 0.5 s per figure. Other work on the
# machine moves the times; the ratios move much less, since every row runs
# beside its bound in the same iteration.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
core=${2:-2}
min_time=${3:-0.5}

cmake -S . -B "$build" -DPLUGINS_BENCH=ON > /dev/null
cmake --build "$build" -j8 --target kit_bench kit_plot
# Relative paths only: the JSON names the executable as it was started.
taskset -c "$core" "$build/bench/kit_bench" --benchmark_min_time="$min_time" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true \
    --benchmark_out=docs/bench.json --benchmark_out_format=json
"$build/bench/kit_plot" docs/bench.json docs/bench.png
echo "wrote docs/bench.json and docs/bench.png"
