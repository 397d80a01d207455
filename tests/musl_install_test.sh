#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a musl build into a temporary prefix and builds a C program
# against it as a musl user would: with musl-gcc and the flags pkg-config
# gives, and with CMake, the musl toolchain file and find_package; runs
# each under musl's loader, which finds libtav.so by the run path the
# program was linked with. The build's own default prefix must be one of
# its own, not the glibc build's.
#
#   musl_install_test.sh BUILD SOURCE GENERATOR TOOLCHAIN_FILE MUSL_GCC
set -eu
build_dir=$1
source_dir=$2
generator=$3
toolchain=$4
musl_gcc=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected="consumer:No such file or directory"
status=0
fail() {
  echo "$*"
  status=1
}
check() { # how, program
  # A static program has no loader to name.
  if [ -z "$static" ] && ! readelf -l "$2" | grep -q 'ld-musl'; then
    fail "$1: the program does not run under musl's loader"
  fi
  got=$("$2" 2>&1 || true)
  if [ "$got" = "$expected" ]; then
    echo "$1: ok"
  else
    fail "$1: expected '$expected', got '$got'"
  fi
}

default=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
[ "$default" = /usr/local/musl ] ||
  fail "the default prefix is $default, not /usr/local/musl"

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
static=
[ -e "$prefix/lib/libtav.so" ] || static=--static

flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config $static --cflags --libs tav)
# shellcheck disable=SC2086 # the flags are words
"$musl_gcc" $static -o "$work/pc-consumer" "$source_dir/tests/install/consumer.c" \
  $flags -Wl,-rpath,"$prefix/lib"
check "musl-gcc and pkg-config" "$work/pc-consumer"

cmake -S "$source_dir/tests/install" -B "$work/cmake" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtav_DIR="$prefix/lib/cmake/tav" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
check "find_package(tav) with the musl toolchain" "$work/cmake/consumer"

exit "$status"
