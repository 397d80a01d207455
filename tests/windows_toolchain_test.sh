#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the library as a user's own toolchain file would, one that names
# only the compilers and the find root (as distributions and users write
# them), as a DLL and as a static library; checks each as the project's own
# build is checked; and installs and consumes each (windows_install_test.sh).
#
#   windows_toolchain_test.sh SOURCE GENERATOR C_COMPILER CXX_COMPILER OBJDUMP
#                             VERSION WINE_PREFIX
set -eu
source_dir=$1
generator=$2
c_compiler=$3
cxx_compiler=$4
objdump=$5
version=$6
export WINEPREFIX=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=/usr/$(basename "$c_compiler" | sed 's/-gcc.*$//')
printf '%s\n' "set(CMAKE_SYSTEM_NAME Windows)" \
  "set(CMAKE_C_COMPILER $c_compiler)" "set(CMAKE_CXX_COMPILER $cxx_compiler)" \
  "set(CMAKE_FIND_ROOT_PATH $root)" >"$work/toolchain.cmake"

status=0
for shared in ON OFF; do
  build=$work/build-$shared
  cmake -S "$source_dir" -B "$build" -G "$generator" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DBUILD_SHARED_LIBS=$shared \
    -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF >"$work/cmake.log" 2>&1 &&
    cmake --build "$build" >"$work/build.log" 2>&1 ||
    { cat "$work/cmake.log" "$work/build.log"; exit 1; }
  if [ "$shared" = ON ]; then
    library="$build/libtav-$version.dll $build/libtav.dll.a"
  else
    library=$build/libtav.a
  fi
  # shellcheck disable=SC2086 # the library and its import library
  sh "$source_dir/tests/check_windows_library.sh" "$objdump" "$version" msvcrt \
    $library || status=1
  sh "$source_dir/tests/windows_install_test.sh" "$build" "$source_dir" \
    "$generator" "$c_compiler" msvcrt || status=1
done
exit "$status"
