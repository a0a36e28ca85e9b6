#!/usr/bin/env bash
# lab/slurm/merge.sbatch - merges the shards OUT/shards/1..SHARDS into
# OUT/merged, the report of the whole tournament. submit.sh runs it once
# every task of the array has ended well (--dependency=afterok).
#
# usage: sbatch --dependency=afterok:ARRAY merge.sbatch ARENA OUT SHARDS
#SBATCH --job-name=tournament-merge
set -euo pipefail
arena=$1 out=$2 shards=$3
dirs=()
for k in $(seq "$shards"); do dirs+=("$out/shards/$k"); done
exec "$arena" --merge-reports "${dirs[@]}" --report "$out/merged"
