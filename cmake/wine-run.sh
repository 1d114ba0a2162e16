#!/usr/bin/env bash
# Runs one Windows program under Wine with a private prefix inside the build tree.
#
# Wine's first start boots the prefix and leaves a wineserver and its services running; started
# from a test they would inherit the test's output pipes and keep CTest waiting. So the prefix is
# booted once here with every descriptor on /dev/null, and the programs join that server.
set -u
build=${KELP_WINE_BUILD_DIR:-$(pwd)}
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do build=$(dirname "$build"); done
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
(
  flock 9
  if [ ! -f "$WINEPREFIX/.kelp-booted" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.kelp-booted"
  fi
  # A server that outlives each program by a while spares the next start its boot.
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
) 9>"$build/.wine-lock"
exec wine "$@"
