#!/usr/bin/env bash
# The README's test command must turn the tests on even in a build folder
# configured without them (as ./play does where GoogleTest is missing), must
# fail when no test ran, and must be the command CI runs.
#
# usage: tests/check_test_command.sh <source folder> <scratch folder>
set -uo pipefail
source_dir=$1 scratch=$2
failures=0
check() { # check <what> <command...>
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# The first indented line under "## Test".
command=$(awk '/^## Test/ {t = 1; next} /^## / {t = 0} t && /^    / {sub(/^    /, ""); print; exit}' \
  "$source_dir/README.md")
echo "README: $command"
check "the README names a test command" test -n "$command"
check "it turns the tests on explicitly" grep -q -- "-DPLUGINS_TESTS=ON" <<<"$command"
check "it fails when no test ran" grep -q -- "--no-tests=error" <<<"$command"
check "CI runs the same command" grep -qF -- "$command" "$source_dir/.ci/run"

# Its configure step in a folder first configured without the tests.
configure=${command%% && *}
configure=${configure/-B build/-B $scratch}
rm -rf "$scratch"
cd "$source_dir" || exit 1
check "a folder configured without the tests" cmake -S . -B "$scratch" -DPLUGINS_TESTS=OFF
check "... runs no test and ctest says so with an error" bash -c "! ctest --test-dir '$scratch' --no-tests=error"
check "the README's configure step turns them on there" bash -c "$configure"
check "... and ctest finds them" ctest --test-dir "$scratch" -N --no-tests=error
rm -rf "$scratch"
exit $((failures > 0))
