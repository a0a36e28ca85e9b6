#!/usr/bin/env bash
# run.sh - runs the benchmark suite pinned to one core for a fixed number
# of rounds of one command, keeping every round, and writes bench.json (every
# round's figures, the load average before and after), bench.txt (each
# row's min and median over the rounds, which bound won) and bench.png (the
# medians' plot, bench/plot.sh: matplotlib, Debian's python3-matplotlib).
#
#     bench/run.sh [--publish MACHINE] [--i386] [BUILD] [CORE] [MIN_TIME] [ROUNDS]
#
# Defaults: build-bench, core 2, 0.5 s per figure, 5 rounds. The rounds of
# the rows are interleaved in a random order, so a busy spell of the
# machine falls on every row alike rather than on a few. --i386 measures
# the i386 Linux build instead (default folder build-bench-i386, configured
# with cmake/i386-linux.cmake), writing bench-i386.*. The figures go to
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
rounds=${4:-5}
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
json=$out/bench$kind.json
(cd "$build" && taskset -c "$core" bench/kit_bench --benchmark_min_time="$min_time" \
    --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
    --benchmark_counters_tabular=true --benchmark_out="$json" --benchmark_out_format=json)
# The library records the load average at the start; the end's goes beside it.
python3 - "$json" <<'PY'
import json, os, sys
with open(sys.argv[1]) as f:
    run = json.load(f)
run["context"]["load_avg_after"] = list(os.getloadavg())
with open(sys.argv[1], "w") as f:
    json.dump(run, f, indent=2)
    f.write("\n")
PY
python3 bench/plot.py --table "$json" > "$out/bench$kind.txt"
bench/plot.sh "$json" "$out/bench$kind.png"
cat "$out/bench$kind.txt"
echo "wrote $json, $out/bench$kind.txt and $out/bench$kind.png"
