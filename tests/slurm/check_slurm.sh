#!/usr/bin/env bash
# A tournament through a real Slurm: a single-node cluster of its own (munged,
# slurmctld, slurmd, their configuration, state, sockets and logs in one
# temporary folder), lab/slurm/submit.sh's job array and merge, and the
# merged report.json and battles.csv byte for byte the one-machine run's;
# then, given two weapon builds, an A/B run's sequential test in rounds of
# arrays against the same run on one machine. The daemons are stopped by
# their process ids on every way out.
#
# usage: tests/slurm/check_slurm.sh <arena> <plug-in folder> <lab/slurm folder> <work folder> [<old> <new>]
# The daemons need root (slurmd starts the jobs as their user): not root, it
# runs itself again under sudo where sudo asks no password (the outputs then
# handed back to the caller), and exits 77 (skipped) where it cannot.
set -uo pipefail
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n env "PATH=$PATH" "CHECK_SLURM_OWNER=$(id -u):$(id -g)" bash "$0" "$@"
  fi
  echo "SKIP: slurmd and slurmctld run as root; run this test as root or with sudo (CI does)"
  exit 77
fi
arena=$(realpath "$1") plugins=$(realpath "$2") lab=$(realpath "$3") work=$(realpath -m "$4")
ab=()
[ $# -ge 6 ] && ab=("$(realpath "$5")" "$(realpath "$6")")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
check() { # check <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
# until_true <seconds> <command...>: polls the command every 0.2 s.
until_true() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}

# The cluster's folder: short, for the sockets' 108-byte path limit.
cluster=$(mktemp -d /tmp/slurm-test.XXXXXX) || exit 1
pids=()
stop_cluster() {
  # Jobs first, so no job step outlives its slurmd; then the daemons, the
  # last started first (munged last: the others authenticate through it).
  if [ ${#pids[@]} -gt 1 ]; then timeout 10 scancel --user=root >/dev/null 2>&1; sleep 0.5; fi
  local p i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null
    until_true 10 bash -c "! kill -0 $p 2>/dev/null" || kill -KILL "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  # The logs stay beside the test's other outputs for a failure's reader.
  cp "$cluster"/*.log "$cluster"/*.out "$work/" 2>/dev/null
  rm -rf "$cluster"
  [ -z "${CHECK_SLURM_OWNER:-}" ] || chown -R "$CHECK_SLURM_OWNER" "$work"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM

# munged with its own key and socket.
mungekey --create --keyfile="$cluster/munge.key" || exit 1
chmod 600 "$cluster/munge.key"
chmod 700 "$cluster"
munged --foreground --force --socket="$cluster/munge.socket" --key-file="$cluster/munge.key" \
  --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/munged.seed" \
  >"$cluster/munged.out" 2>&1 &
pids+=($!)
check "munged answers on its socket" until_true 10 test -S "$cluster/munge.socket"

# Two free ports for the daemons, above the usual ephemeral range's start.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    ss -Htln "sport = :$p" 2>/dev/null | grep -q . || { echo "$p"; return; }
  done
}
node=$(hostname -s)
cat >"$cluster/slurm.conf" <<CONF
ClusterName=arena-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge.socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
mkdir -p "$cluster/state" "$cluster/spool"
export SLURM_CONF=$cluster/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" >"$cluster/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$node" -f "$SLURM_CONF" >"$cluster/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; }
if ! check "the node is up and idle" until_true 30 node_idle; then
  tail -n 20 "$cluster"/*.log "$cluster"/*.out
  exit 1
fi

# submit <name> <sbatch options> <shards> <arena options...>: submit.sh into
# <name>/; waits for the merge job to end and prints its state.
submit() {
  local name=$1 sbatch=$2 merge
  shift 2
  "$lab/submit.sh" --sbatch "$sbatch" "$arena" "$plugins" "$name" "$@" >"$name.out" 2>"$name.log" || return 1
  merge=$(tail -n 1 "$name.out")
  job_state() { scontrol show job "$merge" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2; }
  job_over() { case "$(job_state)" in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) true ;; *) false ;; esac; }
  until_true 60 job_over
  job_state
}

# The one-machine run, then the same tournament as 3 shards of 2 cores.
options=(--tournament 4 --duels 1 --seed 21 --frames 240)
check "the one-machine run" bash -c '"$0" --plugins "$1" --report one "${@:2}" >one.log 2>&1' \
  "$arena" "$plugins" "${options[@]}" --jobs 2
state=$(submit sharded --cpus-per-task=2 3 "${options[@]}")
check "an array of 3 shards, then the merge job: it completed (${state:-no state})" test "$state" = COMPLETED
check "the merged report.json is the one-machine run's" cmp one/report.json sharded/merged/report.json
check "... and battles.csv" cmp one/battles.csv sharded/merged/battles.csv
check "each task played its shard on the task's 2 cores" \
  bash -c 'for k in 1 2 3; do grep -q "\"shard\": \"$k/3\"" sharded/shards/$k/report.json &&
                            grep -q " 2 workers" sharded/logs/round1-shard$k.log || exit 1; done'
[ $failures = 0 ] || tail -n 20 sharded/logs/*.log

# Shards that fail (an option the arena refuses): the merge is cancelled,
# not left waiting.
state=$(submit refused "" 2 --tournament 2 --frames none)
check "a failed shard cancels the merge (${state:-no state})" test "$state" = CANCELLED
check "... and the shard's log says why" grep -q -- '--frames takes a positive number' refused/logs/round1-shard1.log

# The sequential test in rounds of 3 shards from 10 pairs on (10, 20, 40,
# ...): Ember over its half-damage build decides H1 after 36 pairs, in the
# third round; capped at 15 pairs it stays undecided after a second round
# of 15. Either way the rounds' report is the one-machine run's, the verdict
# and the pair it came at with it.
if [ ${#ab[@]} = 2 ]; then
  for case in "400 3 H1" "15 2 undecided"; do
    read -r max rounds verdict <<<"$case"
    name=sprt-$max
    options=(--ab "${ab[@]}" --sprt elo0=0 elo1=30 alpha=0.05 beta=0.05 --max-pairs "$max" --seed 5 --frames 300)
    "$arena" --plugins "$plugins" --report "$name-one" "${options[@]}" --jobs 2 >"$name-one.log" 2>&1
    check "$name: rounds of arrays until the test stops" bash -c '"${@:1}" >"$0.out" 2>"$0.log"' "$name" \
      timeout 90 "$lab/submit.sh" --sbatch --cpus-per-task=2 --round-pairs 10 "$arena" "$plugins" "$name" 3 "${options[@]}"
    check "$name: the merged report.json is the one-machine run's" cmp "$name-one/report.json" "$name/merged/report.json"
    check "$name: ... and battles.csv" cmp "$name-one/battles.csv" "$name/merged/battles.csv"
    check "$name: $verdict in round $rounds, the last" bash -c '[ "$(ls "$0/rounds")" = "$(seq "$1")" ] &&
      grep -q "\"verdict\": \"$2\"" "$0/merged/report.json"' "$name" "$rounds" "$verdict"
  done
  [ $failures = 0 ] || tail -n 20 sprt-*.log
else
  echo "skip the sequential test in rounds: no weapon builds given"
fi

echo "slurm: $([ $failures = 0 ] && echo passed || echo "$failures FAILED")"
exit $((failures > 0))
