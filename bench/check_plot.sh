#!/usr/bin/env bash
# check_plot.sh - draws every published kit_bench run (RESULTS/*/bench*.json)
# twice with bench/plot.sh into WORK and fails unless both drawings are the
# same bytes and the PNG holds no text or time chunk (no date, no version),
# so a re-drawn published picture changes only where its figures did.
#
#     bench/check_plot.sh RESULTS WORK
set -euo pipefail
results=$1 work=$2
plot="$(dirname "${BASH_SOURCE[0]}")/plot.sh"
"$plot" --check
rm -rf "$work" && mkdir -p "$work"
shopt -s nullglob
runs=("$results"/*/bench*.json)
if ((${#runs[@]} == 0)); then
    echo "check_plot.sh: no bench*.json under $results" >&2
    exit 1
fi
for json in "${runs[@]}"; do
    name=$(basename "$(dirname "$json")")-$(basename "$json" .json)
    "$plot" "$json" "$work/$name-1.png"
    "$plot" "$json" "$work/$name-2.png"
    cmp "$work/$name-1.png" "$work/$name-2.png"
    # The chunk types of the PNG, one a line.
    chunks=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 8
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    print(kind.decode("ascii"))
    at += 12 + size
' "$work/$name-1.png")
    if grep -qxE 'tEXt|zTXt|iTXt|tIME' <<<"$chunks"; then
        echo "check_plot.sh: $json: the PNG carries text or a time:" $chunks >&2
        exit 1
    fi
    echo "$json: drawn twice, the same $(stat -c %s "$work/$name-1.png") bytes, chunks:" $chunks
done
