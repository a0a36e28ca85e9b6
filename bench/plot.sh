#!/usr/bin/env bash
# plot.sh - draws a kit_bench run's JSON as a PNG with bench/plot.py, run by
# the first python3 that has matplotlib: the one on PATH, else the system's
# (a pyenv or virtualenv python3 often lacks it).
#
#     bench/plot.sh bench.json bench.png
#     bench/plot.sh --check       (only finds the python3)
#
# Exits 77, saying what to install, where no python3 has matplotlib.
set -euo pipefail
script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/plot.py"
for python in python3 /usr/bin/python3; do
    if "$python" -c "import matplotlib" 2>/dev/null; then
        [ "${1:-}" = --check ] && exit 0
        exec "$python" "$script" "$@"
    fi
done
echo "bench/plot.sh: no python3 with matplotlib (tried python3 on PATH and /usr/bin/python3);" \
     "install Debian's python3-matplotlib (sudo apt-get install \$(tools/packages bench))" >&2
exit 77
