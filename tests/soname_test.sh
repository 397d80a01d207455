#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures a copy of the tree with other versions and reads the soname
# back: major and minor while the major number is 0, the major alone after.
set -eu
source_dir=$1
compiler=$2
generator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for case in 0.3.1:libtav.so.0.3 1.2.0:libtav.so.1 2.0.5:libtav.so.2; do
  version=${case%%:*}
  expected=${case#*:}
  copy=$work/tav-$version
  mkdir "$copy"
  (cd "$source_dir" && cp -R CMakeLists.txt LICENSE README.md cmake include man src \
    "$copy")
  sed -i "s/^  VERSION [0-9.]*$/  VERSION $version/" "$copy/CMakeLists.txt"
  cmake -S "$copy" -B "$copy/build" -G "$generator" \
    -DCMAKE_C_COMPILER="$compiler" -DTAV_BUILD_TESTS=OFF \
    -DTAV_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 &&
    cmake --build "$copy/build" >>"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  soname=$(readelf -d "$copy/build/libtav.so" |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  if [ "$soname" = "$expected" ]; then
    echo "$version: $soname"
  else
    echo "$version: expected $expected, got '$soname'"
    status=1
  fi
done
exit "$status"
