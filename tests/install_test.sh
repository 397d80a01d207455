#!/bin/sh
# Installs the built library into a temporary prefix, then builds the
# consumer against it twice, through find_package and through pkg-config,
# and checks the line each one reports.
set -eu
build_dir=$1
source_dir=$2
compiler=$3
generator=$4
major=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected="consumer:No such file or directory"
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

# A shared build installs libtav.so.<major>.<minor>.<patch>, named by its
# soname libtav.so.<major>, and the usual links to it.
if [ -n "$(find "$prefix" -name 'libtav.so')" ]; then
  soname=$(find "$prefix" -name 'libtav.so.*.*.*' -exec readelf -d {} \; |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  if [ "$soname" = "libtav.so.$major" ]; then
    echo "soname: $soname"
  else
    echo "soname: expected libtav.so.$major, got '$soname'"
    status=1
  fi
  [ -n "$(find "$prefix" -name "$soname")" ] ||
    { echo "no link named $soname"; status=1; }
fi
[ -f "$prefix/include/tav/stdio.h" ] || { echo "headers not installed"; status=1; }
[ -n "$(find "$prefix" -path '*man3/_TAV_perror.3')" ] ||
  { echo "manual page not installed"; status=1; }

cmake -S "$source_dir/tests/install" -B "$work/cmake" -G "$generator" \
  -DCMAKE_C_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
check "find_package(tav)" "$("$work/cmake/consumer" 2>&1)"

pc_dir=$(dirname "$(find "$prefix" -name tav.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs tav)
# shellcheck disable=SC2086 # the flags are words
"$compiler" -o "$work/pc-consumer" "$source_dir/tests/install/consumer.c" $flags
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir tav)
check "pkg-config" "$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer" 2>&1)"

exit "$status"
