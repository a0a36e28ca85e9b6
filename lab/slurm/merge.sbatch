#!/usr/bin/env bash
# lab/slurm/merge.sbatch - merges the shards DIR/shards/1..SHARDS into
# DIR/merged, the report of the whole tournament. submit.sh runs it once
# every task of the array has ended well (--dependency=afterok).
#
# In a sequential test's round it then takes the test on the merged pairs:
# the shards play without --sprt (the arena plays a test on one machine
# only), so a copy of their merged report is given the test's bounds in
# DIR/bounded and extended by
# the arena to PAIRS pairs, which plays nothing (every pair is there) and
# walks the test in seed order into DIR/tested. Decided, or at MAX pairs,
# the run's report goes to FINAL: the extension to MAX pairs, the report of
# `arena --ab ... --sprt ... --max-pairs MAX` on one machine.
#
# usage: sbatch --dependency=afterok:ARRAY merge.sbatch ARENA DIR SHARDS
#        [PAIRS MAX FINAL [BOUND=VALUE...]]
#SBATCH --job-name=tournament-merge
set -euo pipefail
arena=$1 dir=$2 shards=$3
dirs=()
for k in $(seq "$shards"); do dirs+=("$dir/shards/$k"); done
[ $# -gt 3 ] || exec "$arena" --merge-reports "${dirs[@]}" --report "$dir/merged"
pairs=$4 max=$5 final=$6
shift 6
"$arena" --merge-reports "${dirs[@]}" --report "$dir/merged"
# A copy of the merged report with the test's bounds, as the arena writes
# them; those not given keep its defaults.
mkdir -p "$dir/bounded"
cp "$dir/merged/report.json" "$dir/merged/battles.csv" "$dir/bounded/"
python3 - "$dir/bounded/report.json" "$@" <<'PY'
import json, sys
path, words = sys.argv[1], sys.argv[2:]
with open(path) as f:
    report = json.load(f)
report["ab"]["sprt"] = {k: float(v) for k, v in (w.split("=", 1) for w in words)}
with open(path, "w") as f:
    json.dump(report, f, indent=2)
PY
"$arena" --extend "$dir/bounded" --max-pairs "$pairs" --jobs 1 --report "$dir/tested"
read -r verdict decided_after < <(python3 -c 'import json, sys
t = json.load(open(sys.argv[1]))["ab"]["sprt"]
print(t["verdict"], t["pairs"])' "$dir/tested/report.json")
if [ "$verdict" != undecided ] || [ "$pairs" = "$max" ]; then
  "$arena" --extend "$dir/tested" --max-pairs "$max" --jobs 1 --report "$final"
fi
# The last line: what submit.sh tells of the round.
echo "$pairs pairs played: $verdict after $decided_after pairs"
