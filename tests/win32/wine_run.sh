#!/usr/bin/env bash
# Runs a Windows program of the build under Wine:  wine_run.sh <program> [args]
#
# The prefix is $WINEPREFIX (CTest sets <build>/wine-prefix), made on first
# use; without a display the run gets its own virtual X server (Xvfb, whose
# GLX is Mesa's llvmpipe). The exit code is the program's.
set -uo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

# One prefix per build, made once even when tests run in parallel.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
) 9>"$WINEPREFIX.lock"

wine "$@"
rc=$?
# Let the Wine server go before the display does.
wineserver -w
exit $rc
