#!/usr/bin/env bash
# tools/run_tidy.sh BUILD_DIR [JOBS] - clang-tidy (the checks of .clang-tidy)
# over every source file of the folders below that the build compiles, and
# over their headers, in parallel. Prints each finding once; exits non-zero
# on any finding or on a file clang cannot parse.
set -euo pipefail

# The folders checked, sources and headers.
folders=(host kit plugins runtime contract plugin_check examples arena)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/run_tidy.sh BUILD_DIR [JOBS]" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
jobs="${2:-$(nproc 2>/dev/null || echo 2)}"
[ -f "$build/compile_commands.json" ] || { echo "run_tidy: no $build/compile_commands.json (configure with CMake first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The build's commands without the GCC flags clang does not know.
sed -e 's/ -fno-gnu-unique//g' "$build/compile_commands.json" >"$work/compile_commands.json"

# Each source file once (the kit's are compiled once per plug-in).
regex="^$root/($(IFS='|'; echo "${folders[*]}"))/"
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$work/compile_commands.json" | grep -E "$regex" | sort -u >"$work/files" || true
[ -s "$work/files" ] || { echo "run_tidy: no sources of ${folders[*]} in $build" >&2; exit 2; }

# One clang-tidy per file; its output kept apart so findings do not mix.
mkdir "$work/out"
status=0
xargs -P "$jobs" -I{} sh -c 'clang-tidy -p "$1" --quiet --header-filter="$2" "$3" >"$1/out/$(echo "$3" | tr / _)" 2>&1' \
  _ "$work" "$regex" {} <"$work/files" || status=1

# A header's finding comes from every file that includes it: print it once.
awk '
  /^\/.*:[0-9]+:[0-9]+: (warning|error):/ { key = $0; show = !(key in seen); seen[key] = 1; if (show) n++ }
  /^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$/ { next }
  /^Suppressed [0-9]+ warnings/ || /^Use -header-filter/ || /^Found compiler error/ { next }
  key != "" && show { print }
  END { if (n) printf "run_tidy: %d finding(s)\n", n > "/dev/stderr" }
' "$work"/out/*

count=$(wc -l <"$work/files")
if [ "$status" -ne 0 ]; then
  echo "run_tidy: FAILED over $count files of ${folders[*]}" >&2
  exit 1
fi
echo "run_tidy: $count files of ${folders[*]}: no findings"
