#!/usr/bin/env bash
# check_plugin_guide.sh - the plug-in guide's own listing, built as a reader
# builds it: its marked code blocks (```cpp or ```cmake whose first line is
# "// file: NAME" or "# file: NAME", joined in order per NAME) written into a
# scratch project, configured against an installed SDK, built, and the
# library checked with the installed plugin-check. Every `<prefix>/...` path
# the guide names must exist in the install.
#
#     tests/guide/check_plugin_guide.sh GUIDE SCRATCH PREFIX [BUILD]
#
# With BUILD, that build folder is installed into PREFIX first.
set -euo pipefail
guide=$1 build=${4:-}
scratch=$(realpath -m "$2") prefix=$(realpath -m "$3")
fail() { echo "plugin_guide: FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/src"
if [ -n "$build" ]; then
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"
fi

# The listing: one file per name, the marker lines left out.
awk -v out="$scratch/src" '
  /^```(cpp|cmake)$/ { fence = 1; first = 1; next }
  /^```/ { fence = 0; file = ""; next }
  fence && first { first = 0
                   if (match($0, /^(\/\/|#) file: [A-Za-z0-9_.]+$/)) { file = $NF; n[file]++; next } }
  fence && file != "" { print > (out "/" file) }
  END { for (f in n) printf "%s: %d blocks\n", f, n[f] }
' "$guide" | sort
for f in ember.cpp CMakeLists.txt; do
  [ -s "$scratch/src/$f" ] || fail "the guide has no marked blocks for $f"
done

# The paths it promises under the prefix.
grep -o '`<prefix>/[^`< ]*' "$guide" | sed 's/^`<prefix>\///; s/,$//' | sort -u | while read -r path; do
  [ -e "$prefix/$path" ] || fail "the guide names <prefix>/$path, which the install lacks"
done
echo "every <prefix>/ path of the guide is installed"

cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" > "$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configuring the guide's listing"; }
cmake --build "$scratch/build" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the guide's listing"; }
library=$(find "$scratch/build" -maxdepth 1 -name 'Ember.so')
[ -n "$library" ] || fail "the guide's listing built no Ember.so"
"$prefix/bin/plugin-check" --kind weapon "$library" > "$scratch/check.log" 2>&1 ||
  { cat "$scratch/check.log"; fail "plugin-check on the guide's Ember"; }
echo "plugin-check passes the guide's Ember: $(grep -c . "$scratch/check.log") lines of report"
ctest --test-dir "$scratch/build" --output-on-failure --no-tests=error > "$scratch/ctest.log" 2>&1 ||
  { cat "$scratch/ctest.log"; fail "the listing's own plugin-check test"; }
echo "plugin_guide: ok"
