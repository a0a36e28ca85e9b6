#!/usr/bin/env bash
# Runs test executables from a folder without the textures: every test whose
# plug-in cannot load must fail with a message naming the plug-in, and the
# executable must end with an ordinary failure, not a crash.
#
# usage: tests/check_failed_load.sh <test executable>...
set -uo pipefail
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
cd "$empty" || exit 1
failures=0
for test in "$@"; do
  name=$(basename "$test")
  output=$(DISPLAY='' "$test" 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL $name ended with exit code $rc from a folder without the textures (1 expected)"
    failures=$((failures + 1))
  elif ! grep -q "did not load" <<<"$output"; then
    echo "FAIL $name failed without saying which plug-in did not load"
    failures=$((failures + 1))
  else
    echo "ok   $name: $(grep -c '^\[  FAILED  \] .*ms)$' <<<"$output") tests failed cleanly"
  fi
done
exit $((failures > 0))
