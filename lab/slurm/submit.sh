#!/usr/bin/env bash
# lab/slurm/submit.sh - a tournament as a Slurm job array: one task per
# shard into OUT/shards/K, then a job that merges them into OUT/merged once
# every task has ended well. Prints the array's job id, then the merge's
# (the last line: the job to wait for). OUT must be a folder every node sees
# at the same path, and the arena and plug-ins the same files on every node
# (a shared build folder, or the project's .deb on each).
#
# An A/B run with --sprt plays in rounds instead, and this script stays to
# drive them: round R is an array of the first P * 2^(R-1) pairs (at most
# --max-pairs) into OUT/rounds/R, merged and tested in its merge job; the
# next round is submitted until the test decides or --max-pairs is reached.
# OUT/merged is then the report of the same run on one machine. Prints the
# rounds' job ids as it goes, the last merge's last.
#
# usage: lab/slurm/submit.sh [--sbatch 'OPTIONS'] [--round-pairs P] ARENA PLUGINS OUT SHARDS [ARENA OPTIONS...]
#
#   --sbatch 'OPTIONS'  sbatch options for every job, split at spaces
#                       (e.g. '--partition=lab --cpus-per-task=16'); sbatch's
#                       own SBATCH_* variables work too
#   --round-pairs P     with --sprt: the first round's pairs, each round
#                       after twice the last's (default 1000)
#   ARENA OPTIONS       the tournament's, passed to every shard unchanged:
#                       --tournament N --duels M --seed S --frames F ...
#                       (with --sprt, its bounds and --max-pairs are the
#                       rounds')
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage() {
  sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "${BASH_SOURCE[0]}" >&2
  exit 2
}
sbatch_options=() round_pairs=1000
while [ $# -ge 2 ]; do
  case $1 in
    --sbatch) read -ra sbatch_options <<<"$2" ;;
    --round-pairs) round_pairs=$2 ;;
    *) break ;;
  esac
  shift 2
done
[ $# -ge 4 ] || usage
arena=$(realpath "$1") plugins=$(realpath "$2") out=$(realpath -m "$3") shards=$4
shift 4
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "submit.sh: SHARDS is a count, not '$shards'" >&2; exit 2; }
[[ $round_pairs =~ ^[1-9][0-9]*$ ]] || { echo "submit.sh: --round-pairs is a count, not '$round_pairs'" >&2; exit 2; }
[ -x "$arena" ] || { echo "submit.sh: $arena is not a program" >&2; exit 2; }
[ -d "$plugins" ] || { echo "submit.sh: $plugins is not a folder" >&2; exit 2; }

# The arena's options; with --sprt, without the test's words and the pairs,
# which the rounds set (the arena's own default: 20000 pairs at most).
arena_options=() bounds=() sprt=false max_pairs=20000
while [ $# -gt 0 ]; do
  case $1 in
    --sprt)
      sprt=true
      while [ $# -gt 1 ] && [[ $2 != --* ]]; do bounds+=("$2"); shift; done ;;
    --max-pairs | --duels) pairs_word=$1 max_pairs=${2:-}; shift ;;
    --max-pairs=* | --duels=*) pairs_word=${1%%=*} max_pairs=${1#*=} ;;
    *) arena_options+=("$1") ;;
  esac
  shift
done
if ! $sprt && [ -n "${pairs_word:-}" ]; then arena_options+=("$pairs_word" "$max_pairs"); fi
if $sprt && ! [[ $max_pairs =~ ^[1-9][0-9]*$ ]]; then
  echo "submit.sh: --max-pairs is a count, not '$max_pairs'" >&2
  exit 2
fi
# The shards never see the bounds (the merge jobs give them to the arena
# with the pairs), so they are checked here as the arena checks --sprt.
if $sprt; then
  python3 - "${bounds[@]}" <<'PY' || exit 2
import math, sys
b = {"elo0": 0.0, "elo1": 5.0, "alpha": 0.05, "beta": 0.05}
for word in sys.argv[1:]:
    key, _, value = word.partition("=")
    try:
        number = float(value)
    except ValueError:
        number = math.nan
    if key not in b or not math.isfinite(number):
        sys.exit(f"submit.sh: --sprt takes elo0=E elo1=E alpha=A beta=B, not {word}")
    b[key] = number
if not (0 < b["alpha"] < 0.5 and 0 < b["beta"] < 0.5) or b["elo1"] <= b["elo0"]:
    sys.exit("submit.sh: --sprt needs alpha and beta between 0 and 0.5 and elo1 above elo0")
PY
fi
mkdir -p "$out/logs"

# submit_round NAME DIR [MERGE ARGUMENTS...]: one array of SHARDS tasks into
# DIR/shards, the tournament's options and those after DIR's, and its merge
# into DIR/merged (the test's arguments after the merge's); prints the
# array's job id, then the merge's.
submit_round() {
  local name=$1 dir=$2 array merge
  shift 2
  mkdir -p "$dir/shards"
  array=$(sbatch --parsable "${sbatch_options[@]}" --array="1-$shards" --output="$out/logs/$name-shard%a.log" \
    "$here/tournament.sbatch" "$arena" "$plugins" "$dir" "$shards" "${arena_options[@]}" "${round_options[@]}")
  array=${array%%;*} # "id;cluster" on a federation
  # A failed task cancels the merge rather than leaving it pending forever.
  merge=$(sbatch --parsable "${sbatch_options[@]}" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
    --output="$out/logs/$name-merge.log" "$here/merge.sbatch" "$arena" "$dir" "$shards" "$@")
  merge=${merge%%;*}
  echo "array $array: $shards shards into $dir/shards" >&2
  echo "merge $merge: into $dir/merged" >&2
  echo "$array"
  echo "$merge"
}

# A tournament, or an A/B run without the test: one round into OUT.
round_options=()
if ! $sprt; then
  submit_round round1 "$out"
  exit
fi

# job_end JOB: waits for the job to end; true when it completed.
job_end() {
  local state
  while :; do
    state=$(scontrol show job "$1" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2)
    case $state in
      COMPLETED) return 0 ;;
      PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | RESIZING | '') sleep 0.5 ;;
      *) echo "submit.sh: job $1 ended $state" >&2; return 1 ;;
    esac
  done
}

# The sequential test in rounds, each the first `pairs` pairs afresh: the
# arena extends a run on one machine only, not as shards, so a round plays
# again the pairs of those before it. Doubling keeps all the rounds under
# twice the last.
rm -rf "$out/merged"
pairs=$((round_pairs < max_pairs ? round_pairs : max_pairs))
for ((round = 1; ; round++)); do
  dir=$out/rounds/$round
  rm -rf "$dir"
  round_options=(--max-pairs "$pairs")
  merge=$(submit_round "round$round" "$dir" "$pairs" "$max_pairs" "$out/merged" "${bounds[@]}" | tail -n 1)
  job_end "$merge" || { echo "submit.sh: round $round failed: see $out/logs/round$round-*.log" >&2; exit 1; }
  echo "round $round: $(tail -n 1 "$out/logs/round$round-merge.log")" >&2
  if [ -d "$out/merged" ]; then
    echo "$merge"
    exit 0
  fi
  pairs=$((2 * pairs < max_pairs ? 2 * pairs : max_pairs))
done
