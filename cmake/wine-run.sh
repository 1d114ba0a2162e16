#!/usr/bin/env bash
# Runs one Windows program under Wine with a private prefix inside the build tree.
#
# Wine's first start boots the prefix and leaves a wineserver and its services running; started
# from a test they would inherit the test's output pipes and keep CTest waiting. So the prefix is
# booted once here with every descriptor on /dev/null, and the programs join that server.
set -u
# The build tree is the nearest directory above the program that holds a CMakeCache.txt.
build=$(cd "$(dirname "$1")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=${TMPDIR:-/tmp}/kelp-wine
mkdir -p "$build"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
(
  flock 9
  # One persistent server for the whole run, started here so that it holds none of the caller's
  # descriptors; "wineserver -k" ends it.
  pidfile="$WINEPREFIX/.kelp-wineserver"
  mkdir -p "$WINEPREFIX"
  if ! { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }; then
    setsid wineserver -f -p </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      [ -S "/proc/$(cat "$pidfile")/cwd/socket" ] && break
      sleep 0.05
    done
    # Booting (the first time) or starting the services of a booted prefix here, with every
    # descriptor on /dev/null, keeps them from holding the caller's pipes.
    if [ ! -f "$WINEPREFIX/.kelp-booted" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 9>&-
      touch "$WINEPREFIX/.kelp-booted"
    else
      wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  fi
) 9>"$build/.wine-lock"
exec wine "$@"
