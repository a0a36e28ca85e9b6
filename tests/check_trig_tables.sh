#!/usr/bin/env bash
# The committed sine and cosine tables (runtime/rt_trig_tables.h) are what
# their generator writes today: a hand edit of the header, or a change to
# the generator not written out, fails with the difference.
#
# usage: tests/check_trig_tables.sh <python3> <make_trig_tables.py> <rt_trig_tables.h> <scratch file>
set -euo pipefail
python=$1 generator=$2 committed=$3 made=$4
# Isolated: the standard library only, no user site or PYTHON* variables.
"$python" -I "$generator" > "$made"
if ! diff -u "$committed" "$made"; then
  echo "FAIL $committed differs from what $(basename "$generator") writes (above: committed, then made)"
  echo "     if the generator is right: $generator > $committed"
  exit 1
fi
echo "ok   $committed is what $(basename "$generator") writes"
