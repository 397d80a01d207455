#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program of a build tree under wine: in a wine prefix of
# that build tree's own (made once, by the first program to get here), with
# wine's own messages off, and with the tree's folder on the DLL search
# path, where libtav.dll is. WINEPREFIX, where set, names another prefix,
# and TAV_WINE_DLLS more folders to find DLLs in (Windows paths, separated
# by ";").
#
#   wine_run.sh PROGRAM [ARGUMENT...]
set -eu
program=$1
shift
build=$(cd "$(dirname "$program")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do
  build=$(dirname "$build")
done
WINEPREFIX=${WINEPREFIX:-$build/wine-prefix}
# No Mono or Gecko to offer to install: a program of ours needs neither.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPATH="${TAV_WINE_DLLS:+$TAV_WINE_DLLS;}Z:$(echo "$build" | tr / '\\')"
export WINEPATH
if [ ! -f "$WINEPREFIX/.made" ]; then
  mkdir -p "$WINEPREFIX"
  # One program makes the prefix; the others wait for it.
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/.made" ] ||
    { wineboot -i && touch "$WINEPREFIX/.made"; }' \
    >/dev/null 2>&1
fi
exec wine "$program" "$@"
