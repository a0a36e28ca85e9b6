#!/usr/bin/env bash
# The ABI check's rule on the fixture library: release 1.10.0 is base, the
# older release 1.9.0 has the added export (so a check that took 1.9.0, as
# a sort by text would, fails where 1.10.0 passes); each case is the
# libraries of a later build, its version and whether the check must pass.
#
# usage: tests/abi/check_rules.sh <tools/abi.sh> <arch> <fixture build folder>
set -uo pipefail
script=$1 arch=$2 libs=$3
abi=$(mktemp -d)
trap 'rm -rf "$abi"' EXIT
bash "$script" dump "$abi" 1.10.0 "$arch" "$libs/base/fixture.so" >/dev/null || exit 1
bash "$script" dump "$abi" 1.9.0 "$arch" "$libs/added/fixture.so" >/dev/null || exit 1

# libraries                          version  must
cases="
base/fixture.so                      1.10.0   pass  the release itself
base/fixture.so                      1.10.3   pass  a patch with no change
added/fixture.so                     1.10.1   fail  an export added in a patch
added/fixture.so                     1.11.0   pass  an export added in a minor version
sign/fixture.so                      1.11.0   fail  a changed signature of the same size
grown/fixture.so                     1.11.0   fail  a record grown behind a pointer
removed/fixture.so                   1.11.0   fail  a removed export
removed/fixture.so                   2.0.0    pass  a removed export in a major version
base/fixture.so,base/extra.so        1.10.1   fail  a library added in a patch
base/fixture.so,base/extra.so        1.11.0   pass  a library added in a minor version
base/extra.so                        1.11.0   fail  a library gone
base/fixture.so                      1.9.5    fail  a version lower than the release
"
failures=0
while read -r list version must what; do
  [ -n "$list" ] || continue
  args=()
  IFS=, read -ra names <<<"$list"
  for name in "${names[@]}"; do args+=("$libs/$name"); done
  output=$(bash "$script" check "$abi" "$version" "$arch" "${args[@]}" 2>&1)
  rc=$?
  # A failure must be the rule's (exit 1, a FAIL line), not a tool's error.
  if [ "$must" = pass ] && [ "$rc" -eq 0 ]; then
    got=pass
  elif [ "$must" = fail ] && [ "$rc" -eq 1 ] && grep -q '^FAIL' <<<"$output" && ! grep -q 'abidiff failed' <<<"$output"; then
    got=fail
  else
    got="exit code $rc"
  fi
  if [ "$got" = "$must" ]; then
    echo "ok   $version $list: $what ($must)"
  else
    echo "FAIL $version $list: $what: expected $must, got $got"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<<"$cases"
exit $((failures > 0))
