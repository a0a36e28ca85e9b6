# checks.sh - what the arena's shell tests share, sourced by each: a check
# printed ok or FAIL and counted, and two reports compared byte for byte.
failures=0

# check <what> <command...>: runs the command; ok when it succeeds.
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# same <report folder> <report folder>: the same report.json and battles.csv.
same() { cmp -s "$1/report.json" "$2/report.json" && cmp -s "$1/battles.csv" "$2/battles.csv"; }
