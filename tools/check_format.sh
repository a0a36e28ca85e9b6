#!/usr/bin/env bash
# tools/check_format.sh [--fix] - checks that every tracked C and C++ file is
# laid out as .clang-format says, and lists those that are not; --fix
# formats them in place. CLANG_FORMAT names another clang-format binary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Files kept byte for byte as their generator writes them.
excluded=(
  runtime/rt_trig_tables.h # tools/make_trig_tables.py
)

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "check_format: no $clang_format (apt-get install clang-format)" >&2
  exit 2
fi
# Another major version lays some lines out differently.
version=$("$clang_format" --version)
[[ $version =~ version\ 14\. ]] || echo "check_format: the tree is laid out by clang-format 14, this is: $version" >&2

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -vxF -f <(printf '%s\n' "${excluded[@]}"))

if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc 2>/dev/null || echo 2)" "$clang_format" -i
  echo "check_format: formatted ${#files[@]} files"
  exit 0
elif [ $# -gt 0 ]; then
  echo "usage: tools/check_format.sh [--fix]" >&2
  exit 2
fi

# One run per file: its exit status says whether that file is laid out.
# shellcheck disable=SC2016 # $0 and $1 are the inner shell's
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc 2>/dev/null || echo 2)" \
    sh -c '"$0" --dry-run -Werror "$1" 2>/dev/null || echo "$1"' "$clang_format" | sort)
if ((${#unformatted[@]})); then
  echo "check_format: ${#unformatted[@]} of ${#files[@]} files are not formatted:"
  printf '  %s\n' "${unformatted[@]}"
  echo "see the changes with: $clang_format FILE | diff FILE -"
  echo "format them with:     tools/check_format.sh --fix"
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
