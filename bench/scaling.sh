#!/usr/bin/env bash
# scaling.sh - what a frame costs as the battle grows: one tournament battle
# (the empty GL, one worker) at 8, 64, 256, 1,024 and 4,096 ships, its
# milliseconds per frame (best of three) and, by perf's samples, the split
# between the plug-ins (their code and the long-double functions they call),
# their GL calls into the arena's empty entry points, and the host.
#
#     bench/scaling.sh [BUILD] [FRAMES] [CORE]
#
# Defaults: build; frames enough for about a second of play at each size
# (4,000 at 8 ships down to 100 at 4,096), or FRAMES at every size; core 2. Needs perf (Debian: linux-perf) and
# permission to sample. Prints a Markdown table on standard output.
set -euo pipefail
# The roster's libraries as perf names them, a regular expression for awk
# (-v takes one level of backslashes): ^(Zarvik|...)\.so$
plugin_files="^($("$(dirname "$0")/../tools/roster" | paste -sd'|'))\\\\.so\$"
build=${1:-build}
fixed_frames=${2:-}
core=${3:-2}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
battle() { taskset -c "$core" "$@" "$build/bin/arena" --tournament 1 --ships "$ships" --frames "$frames" --seed 1 \
             --jobs 1 --report "$out/report" >/dev/null; }
# Seconds of the fastest of three battles.
best_of_three() {
    local best="" start t
    for run in 1 2 3; do
        start=$(date +%s.%N)
        battle
        t=$(echo "$(date +%s.%N) - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}
declare -A default_frames=([8]=4000 [64]=2000 [256]=800 [1024]=300 [4096]=100)

echo "| ships | ms per frame | µs per ship | plug-ins | their GL calls | host | loading, kernel |"
echo "|---|---|---|---|---|---|---|"
for ships in 8 64 256 1024 4096; do
    frames=1
    loading=$(best_of_three)
    frames=${fixed_frames:-${default_frames[$ships]}}
    seconds=$(echo "$(best_of_three) - $loading" | bc -l)
    battle perf record -q -F 2000 -o "$out/perf.data" --
    perf report -i "$out/perf.data" --no-children --sort dso,sym -g none --stdio 2>/dev/null |
      awk -v ships="$ships" -v frames="$frames" -v seconds="$seconds" -v plugin_files="$plugin_files" '
        /^ *[0-9.]+%/ {
          pct = $1 + 0; dso = $2; sym = $NF
          if (dso ~ plugin_files) part = "plugins"
          else if (dso ~ /^libm/ && sym ~ /(sinl|cosl|sincosl|rem_pio2|sqrtl|scalbn)/) part = "plugins"
          else if (dso == "arena" && sym ~ /^gl/) part = "gl"
          else if (dso ~ /^ld-linux/ || dso ~ /kernel/) part = "load"
          else part = "host"
          share[part] += pct
        }
        END {
          ms = 1000 * seconds / (frames - 1)
          printf "| %d | %.2f | %.1f | %.0f %% | %.0f %% | %.0f %% | %.0f %% |\n", ships, ms, 1000 * ms / ships,
                 share["plugins"], share["gl"], share["host"], share["load"]
        }'
done
