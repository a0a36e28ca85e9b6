#!/usr/bin/env bash
# lab/slurm/tournament.sbatch - one task of a tournament's job array: plays
# shard $SLURM_ARRAY_TASK_ID of SHARDS into OUT/shards/<task>. submit.sh
# submits it; the options after SHARDS are the arena's, passed on as given.
#
# usage: sbatch --array=1-SHARDS tournament.sbatch ARENA PLUGINS OUT SHARDS [ARENA OPTIONS...]
#SBATCH --job-name=tournament
set -euo pipefail
arena=$1 plugins=$2 out=$3 shards=$4
shift 4
task=${SLURM_ARRAY_TASK_ID:?run as a task of a job array (sbatch --array=1-$shards)}
# The cores Slurm gave the task, not the node's: other jobs share it. An
# arena --jobs among the options comes later and wins.
exec "$arena" --plugins "$plugins" --jobs "${SLURM_CPUS_PER_TASK:-1}" "$@" \
  --shard "$task/$shards" --report "$out/shards/$task"
