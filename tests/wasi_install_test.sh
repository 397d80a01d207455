#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the WASI build into a temporary prefix and builds the consumer
# against it as a user would: through find_package with the library's
# toolchain file, and with clang, the sysroot of the build tree and exactly
# the flags pkg-config gives. Each runs under Node's WASI, where a path
# outside the folders the host hands the program cannot be opened
# (ENOTCAPABLE), and says so.
#
#   wasi_install_test.sh BUILD SOURCE GENERATOR
set -eu
build_dir=$1
source_dir=$2
generator=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected="consumer:Capabilities insufficient"
status=0
check() { # how, output
  if [ "$2" = "$expected" ]; then
    echo "$1: ok"
  else
    echo "$1: expected '$expected', got '$2'"
    status=1
  fi
}

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
toolchain=$source_dir/cmake/toolchains/wasm32-wasi.cmake
run="$source_dir/cmake/toolchains/wasi_run.sh"

cmake -S "$source_dir/tests/install" -B "$work/cmake" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtav_DIR="$prefix/lib/cmake/tav" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
check "find_package(tav)" "$("$run" "$work/cmake/consumer.wasm" 2>&1)"

flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --static --cflags \
  --libs tav)
# shellcheck disable=SC2086 # the flags are words
clang --target=wasm32-wasi --sysroot="$build_dir/wasi-sysroot" -fuse-ld=lld \
  -o "$work/pc-consumer.wasm" "$source_dir/tests/install/consumer.c" $flags
check "pkg-config ($flags)" "$("$run" "$work/pc-consumer.wasm" 2>&1)"

exit "$status"
