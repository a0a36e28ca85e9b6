#!/usr/bin/env bash
# The arena's wings point one way: the program may include the lab and the
# game, the lab the game, the game neither; and no module (a .cpp with its
# .h) includes, however indirectly, a module that includes it.
# usage: tests/arena/check_layers.sh <arena source folder>
set -euo pipefail
root=${1:?usage: check_layers.sh <arena source folder>}
cd "$root"

rank() { case $1 in game) echo 0 ;; lab) echo 1 ;; program) echo 2 ;; *) echo 9 ;; esac; }

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in */*.cpp */*.h; do
  wing=${file%%/*}
  module=$(basename "${file%.*}")
  while read -r included; do
    # Only the arena's own headers: the host's and the system's are below every wing.
    target=$(ls -d */"$included" 2>/dev/null | head -n 1) || true
    [ -n "$target" ] || continue
    to_wing=${target%%/*}
    to_module=$(basename "${target%.*}")
    if (($(rank "$to_wing") > $(rank "$wing"))); then
      echo "check_layers: $file includes $target: the $wing may not include the $to_wing" >&2
      status=1
    fi
    [ "$module" = "$to_module" ] || echo "$module $to_module" >>"$edges"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

# tsort names the modules of a loop on its standard error.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  echo "check_layers: modules include each other:" >&2
  sed -e 's/^tsort: [^:]*: input contains a loop:$/  a loop:/' -e 's/^tsort: /    /' "$edges.loops" >&2
  status=1
fi
rm -f "$edges.loops"
[ "$status" = 0 ] && echo "check_layers: $(sort -u "$edges" | wc -l) includes between modules, all one way"
exit "$status"
