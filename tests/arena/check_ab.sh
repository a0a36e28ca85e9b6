#!/usr/bin/env bash
# A/B runs (--ab): Ember against a copy of itself accepts H0, Ember against
# Ember at half damage accepts H1; the test stops after the same pair on 1
# and 4 workers; --extend, from fewer pairs and from a run with battles
# missing (as Ctrl-C leaves it), gives the one-go run's report byte for
# byte; two libraries of one file name need --ab-names.
#
# usage: tests/arena/check_ab.sh <arena> <plug-in folder> <Ember.so> <EmberHalf.so> <work folder>
set -uo pipefail
arena=$(realpath "$1") plugins=$(realpath "$2") ember=$(realpath "$3") half=$(realpath "$4") work=$(realpath -m "$5")
rm -rf "$work" && mkdir -p "$work/copy" && cd "$work" || exit 1
failures=0
check() { # check <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
same() { cmp -s "$1/report.json" "$2/report.json" && cmp -s "$1/battles.csv" "$2/battles.csv"; }
verdict() { grep -q "\"verdict\": \"$2\"" "$1/report.json"; }
# ab <report folder> <arguments...>: its output in <folder>.log.
ab() {
  local dir=$1
  shift
  "$arena" --plugins "$plugins" --report "$dir" --seed 1 --frames 900 "$@" >"$dir.log" 2>&1
}
# extend <log> <arguments...>: --extend, its output in <log>.
extend() {
  local log=$1
  shift
  "$arena" --extend "$@" >"$log" 2>&1
}
cp "$ember" copy/EmberCopy.so
sprt=(--sprt elo0=0 elo1=100 alpha=0.05 beta=0.05)

check "Ember against a copy of itself" ab self --ab "$ember" copy/EmberCopy.so "${sprt[@]}" --max-pairs 400 --jobs 2
check "... accepts H0" verdict self H0
check "Ember against Ember at half damage" ab stronger --ab "$half" "$ember" "${sprt[@]}" --max-pairs 400 --jobs 1
check "... accepts H1" verdict stronger H1
check "... and says so on the terminal" grep -q "SPRT elo0=0 elo1=100 alpha=0.05 beta=0.05: H1 (LLR" stronger.log
check "the same test on 4 workers" ab stronger4 --ab "$half" "$ember" "${sprt[@]}" --max-pairs 400 --jobs 4
check "... stops after the same pair: the same report.json and battles.csv" same stronger stronger4

# --extend: a few pairs, then more, is the run of all of them.
check "an undecided test of 2 pairs" ab grown --ab "$half" "$ember" "${sprt[@]}" --max-pairs 2 --jobs 2
check "... undecided" verdict grown undecided
check "... extended to 400 pairs" extend grown-more.log grown --max-pairs 400 --jobs 3
check "... is the one-go run" same stronger grown
g=(--ab "$half" "$ember" --gauntlet)
check "a gauntlet of 6 pairs in one go" ab whole "${g[@]}" --max-pairs 6 --jobs 4
check "... of 3 pairs" ab part "${g[@]}" --max-pairs 3 --jobs 2
check "... extended to 6 into another folder" extend part6.log part --max-pairs 6 --report part6
check "... is the one-go run" same whole part6
# A run stopped with battles missing (rows cut out of its battles.csv)
# plays just those on --extend.
mkdir -p holes && cp whole/report.json holes/ && sed '5d;9,14d;30d' whole/battles.csv >holes/battles.csv
check "a run with battles missing, extended" extend holes.log holes
check "... plays only those" grep -q "kept from" holes.log
check "... and is the one-go run" same whole holes
"$arena" --plugins "$plugins" --duels 1 --frames 100 --seed 1 --report tour >tour.log 2>&1
check "--extend of a tournament with more seeds is refused" \
  bash -c "! '$arena' --extend tour --duels 2 2>err.txt && grep -q 'only an --ab run grows' err.txt"

# Labels: the file names, unless they are the same.
mkdir -p other && cp "$ember" other/Ember.so
check "two Ember.so without --ab-names are refused, saying why" \
  bash -c "! '$arena' --plugins '$plugins' --ab '$ember' other/Ember.so --max-pairs 1 2>err.txt && grep -q 'ab-names' err.txt"
check "... and play with them" ab named --ab "$ember" other/Ember.so --ab-names before,after --max-pairs 1
check "... under their labels" grep -q '"old_name": "before"' named/report.json
check "one file twice is refused" bash -c "! '$arena' --ab '$ember' '$ember' --max-pairs 1 2>/dev/null"
check "--ab without pairs or --sprt is refused" bash -c "! '$arena' --ab '$ember' copy/EmberCopy.so 2>/dev/null"
check "--sprt without --ab is refused" bash -c "! '$arena' --duels 1 --sprt 2>/dev/null"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
