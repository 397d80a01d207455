#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures a copy of the tree with other versions and reads the soname
# back: major and minor while the major number is 0, the major alone after.
# A program built with the headers of 0.2.0 then runs with the library of
# 0.2.7, which has the same soname, and must tell the two releases apart.
set -eu
source_dir=$1
compiler=$2
generator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for case in 0.2.0:libtav.so.0.2 0.2.7:libtav.so.0.2 0.3.1:libtav.so.0.3 \
  1.2.0:libtav.so.1 2.0.5:libtav.so.2; do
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

# A program built with the older headers, run with either library.
old=$work/tav-0.2.0
printf '%s\n' '#include <stdio.h>' '#include <tav/version.h>' \
  'int main(void) {' \
  '  printf("headers %u, library %u\n", (unsigned)TAV_VERSION_NUMBER,' \
  '         _TAV_version_number());' \
  '  return 0;' '}' >"$work/versions.c"
"$compiler" "$work/versions.c" -I"$old/include" -I"$old/build/include" \
  -L"$old/build" -ltav -o "$work/versions"
for library in 0.2.0:200 0.2.7:207; do
  expected="headers 200, library ${library#*:}"
  got=$(LD_LIBRARY_PATH=$work/tav-${library%%:*}/build "$work/versions")
  if [ "$got" = "$expected" ]; then
    echo "with the library of ${library%%:*}: $got"
  else
    echo "with the library of ${library%%:*}: expected '$expected', got '$got'"
    status=1
  fi
done
exit "$status"
