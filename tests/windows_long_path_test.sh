#!/bin/sh
# SPDX-License-Identifier: MIT
# The program's name where its module's path is longer than MAX_PATH: a
# copy of the conformance driver, eight folders of 40 bytes deep, names
# itself by its file name, not by a piece of a folder's.
#   windows_long_path_test.sh DRIVER RUNNER BUILD
set -eu
driver=$1
runner=$2
build=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
deep=$folder
for depth in 1 2 3 4 5 6 7 8; do
  deep=$deep/tav-a-folder-name-of-forty-characters-$depth
done
mkdir -p "$deep"
cp "$driver" "$deep/named.exe"
# The copy is outside the build tree: its prefix and DLLs are the build's.
WINEPREFIX=$build/wine-prefix
TAV_WINE_DLLS="Z:$(echo "$build" | tr / '\\')"
export WINEPREFIX TAV_WINE_DLLS
run() {
  sh "$runner" "$deep/named.exe" --name "Z:$(echo "$folder/name" | tr / '\\')"
}
# wine, beside many other programs of the same prefix, has once come back at
# once having run nothing (a fresh CI run, the static build): a run that
# leaves no name at all is made once more. A wrong name fails either way.
if ! run || [ ! -s "$folder/name" ]; then
  echo "no name written: run again"
  run
fi
name=$(cat "$folder/name")
if [ "$name" != named.exe ]; then
  echo "the copy named itself '$name', not 'named.exe'"
  exit 1
fi
echo "named.exe, from a path of $(printf '%s' "$deep/named.exe" | wc -c) bytes"
