#!/usr/bin/env bash
# where_time_goes.sh - where a tournament's time goes, by perf's samples:
# the plug-ins (their code and the long-double trigonometry they call),
# their GL calls into the arena's empty entry points, the pilots, the rest
# of the host, and loading the plug-ins for every battle.
#
#     bench/where_time_goes.sh [BUILD] [BATTLES]
#
# Defaults: build, 60 battles on one worker. Needs perf (Debian: linux-perf)
# and permission to sample (root, or kernel.perf_event_paranoid <= 1).
set -euo pipefail
# The roster's libraries as perf names them, a regular expression for awk
# (-v takes one level of backslashes): ^(Zarvik|...)\.so$
plugin_files="^($("$(dirname "$0")/../tools/roster" | paste -sd'|'))\\\\.so\$"
build=${1:-build}
battles=${2:-60}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
perf record -q -F 2000 -o "$out/perf.data" -- "$build/bin/arena" --tournament "$battles" --seed 1 --jobs 1 \
  --report "$out/report" >/dev/null
perf report -i "$out/perf.data" --no-children --sort dso,sym -g none --stdio 2>/dev/null |
  awk -v plugin_files="$plugin_files" '
    /^ *[0-9.]+%/ {
      pct = $1 + 0; dso = $2; sym = $NF
      if (dso ~ plugin_files) part = "plug-ins: their own code"
      else if (dso ~ /^libm/ && sym ~ /(sinl|cosl|sincosl|rem_pio2|sqrtl|scalbn)/) part = "plug-ins: long-double sin, cos, sqrt (libm)"
      else if (dso == "arena" && sym ~ /^gl/) part = "plug-ins: GL calls into the empty entry points"
      else if ((dso == "arena" && sym ~ /pilot|gun_lead|burst_(hits|worth)|nearest_enemy/) ||
               (dso ~ /^libm/ && sym ~ /^(hypot@|__ieee754_atan2|atan2)/)) part = "host: pilots"
      else if (dso ~ /^ld-linux/ || dso ~ /kernel/) part = "loading the plug-ins for each battle, the kernel"
      else part = "host: the rest (frame, score, contacts, estimate)"
      share[part] += pct
    }
    END { for (p in share) printf "%6.1f %%  %s\n", share[p], p }' | sort -rn
