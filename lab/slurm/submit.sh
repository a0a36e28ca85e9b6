#!/usr/bin/env bash
# lab/slurm/submit.sh - a tournament as a Slurm job array: one task per
# shard into OUT/shards/K, then a job that merges them into OUT/merged once
# every task has ended well. Prints the array's job id, then the merge's
# (the last line: the job to wait for). OUT must be a folder every node sees
# at the same path, and the arena and plug-ins the same files on every node
# (a shared build folder, or the project's .deb on each).
#
# usage: lab/slurm/submit.sh [--sbatch 'OPTIONS'] ARENA PLUGINS OUT SHARDS [ARENA OPTIONS...]
#
#   --sbatch 'OPTIONS'  sbatch options for both jobs, split at spaces
#                       (e.g. '--partition=lab --cpus-per-task=16'); sbatch's
#                       own SBATCH_* variables work too
#   ARENA OPTIONS       the tournament's, passed to every shard unchanged:
#                       --tournament N --duels M --seed S --frames F ...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage() {
  sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "${BASH_SOURCE[0]}" >&2
  exit 2
}
sbatch_options=()
if [ "${1:-}" = --sbatch ]; then
  [ $# -ge 2 ] || usage
  read -ra sbatch_options <<<"$2"
  shift 2
fi
[ $# -ge 4 ] || usage
arena=$(realpath "$1") plugins=$(realpath "$2") out=$(realpath -m "$3") shards=$4
shift 4
arena_options=("$@")
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "submit.sh: SHARDS is a count, not '$shards'" >&2; exit 2; }
[ -x "$arena" ] || { echo "submit.sh: $arena is not a program" >&2; exit 2; }
[ -d "$plugins" ] || { echo "submit.sh: $plugins is not a folder" >&2; exit 2; }
mkdir -p "$out/shards" "$out/logs"

# submit_round ROUND [DEPENDENCY]: one array of SHARDS tasks (after job
# DEPENDENCY when given) and its merge; prints the merge's job id.
submit_round() {
  local round=$1 after=${2:-} array merge
  array=$(sbatch --parsable "${sbatch_options[@]}" --array="1-$shards" \
    ${after:+--dependency=afterok:$after} --output="$out/logs/round$round-shard%a.log" \
    "$here/tournament.sbatch" "$arena" "$plugins" "$out" "$shards" "${arena_options[@]}")
  array=${array%%;*} # "id;cluster" on a federation
  # A failed task cancels the merge rather than leaving it pending forever.
  merge=$(sbatch --parsable "${sbatch_options[@]}" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
    --output="$out/logs/round$round-merge.log" "$here/merge.sbatch" "$arena" "$out" "$shards")
  merge=${merge%%;*}
  echo "array $array: $shards shards into $out/shards" >&2
  echo "merge $merge: into $out/merged" >&2
  echo "$array"
  echo "$merge"
}

# One round. A sequential test that plays until its answer is sure would go
# on here in rounds: each round's array extending the last round's merged
# report and submitted after its merge (submit_round N <last merge>), until
# the merged report says stop. Not done yet: one round is the tournament.
submit_round 1
