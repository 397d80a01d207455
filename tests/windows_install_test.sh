#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Windows build into a temporary prefix and checks what lands
# there: the DLL (libtav-VERSION.dll) in bin/ and its import library in
# lib/, or the static
# library; builds the consumer against it with mingw-w64 as a user would,
# through find_package with a toolchain file that names only the compiler
# and the find root, and with exactly the flags pkg-config gives; and runs
# each under wine with the prefix's bin/ as its only way to a DLL, so that
# a program that needs any DLL but tav's and the system's does not start.
# Each consumer is built for the library's C runtime (RUNTIME: msvcrt or
# ucrt); one built for the other runtime must fail to link, and say so.
#
#   windows_install_test.sh BUILD SOURCE GENERATOR C_COMPILER RUNTIME
set -eu
build_dir=$1
source_dir=$2
generator=$3
compiler=$4
runtime=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected="consumer:No such file or directory"
status=0
fail() {
  echo "$*"
  status=1
}

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
dll=$(cd "$build_dir" && ls libtav-*.dll 2>/dev/null || true)
if [ -n "$dll" ]; then
  files="bin/$dll lib/libtav.dll.a"
  pc_static=
else
  files="lib/libtav.a"
  pc_static=--static
fi
for file in $files include/tav/stdio.h include/tav/version.h \
  lib/pkgconfig/tav.pc lib/cmake/tav/tavConfig.cmake; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The programs find the DLL where an installed program would: on the path.
run_once() { # program
  TAV_WINE_DLLS="Z:$(echo "$prefix/bin" | tr / '\\')" \
    WINEPREFIX="${WINEPREFIX:-$build_dir/wine-prefix}" \
    "$source_dir/cmake/toolchains/wine_run.sh" "$1" 2>&1 | tr -d '\r'
}
# A program that wine gave no output at all for is run once more: wine
# sharing its prefix with other tests' programs has, once in a CI run,
# started none. A program that is wrong is wrong the second time too.
run() { # program
  output=$(run_once "$1")
  [ -n "$output" ] || output=$(run_once "$1")
  printf '%s\n' "$output"
}
check() { # how, output
  if [ "$2" = "$expected" ]; then
    echo "$1: ok"
  else
    fail "$1: expected '$expected', got '$2'"
  fi
}

# A program is built for the Universal C Runtime by the compiler's default
# (MSYS2's UCRT64, llvm-mingw) or, with a compiler whose default is
# msvcrt.dll (Debian's), by telling its headers so and linking libucrt
# through a specs file made from the compiler's own.
"$compiler" -dumpspecs | sed 's/-lmsvcrt/-lucrt/g' >"$work/ucrt.specs"
ucrt_flags="-D_UCRT -specs=$work/ucrt.specs"
if [ "$runtime" = ucrt ]; then
  own_flags=$ucrt_flags other_flags= other=msvcrt
else
  own_flags= other_flags=$ucrt_flags other=ucrt
fi

# The toolchain looks for packages in the mingw-w64 root alone: the
# package's folder is named, as a cross build names one outside it.
root=/usr/$(basename "$compiler" | sed 's/-gcc.*$//')
printf '%s\n' "set(CMAKE_SYSTEM_NAME Windows)" \
  "set(CMAKE_C_COMPILER $compiler)" "set(CMAKE_FIND_ROOT_PATH $root)" \
  "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)" \
  "set(CMAKE_C_FLAGS_INIT \"$own_flags\")" >"$work/toolchain.cmake"
cmake -S "$source_dir/tests/install" -B "$work/cmake" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -Dtav_DIR="$prefix/lib/cmake/tav" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
check "find_package(tav)" "$(run "$work/cmake/consumer.exe")"

pc_dir=$prefix/lib/pkgconfig
flags=$(PKG_CONFIG_LIBDIR=$pc_dir pkg-config $pc_static --cflags --libs tav)
# shellcheck disable=SC2086 # the flags are words
"$compiler" $own_flags -o "$work/pc-consumer.exe" \
  "$source_dir/tests/install/consumer.c" $flags
check "pkg-config ($flags)" "$(run "$work/pc-consumer.exe")"

# Built for the other runtime, the program would read the other runtime's
# errno and get the wrong text: it must not link.
# shellcheck disable=SC2086 # the flags are words
if "$compiler" $other_flags -o "$work/other-consumer.exe" \
  "$source_dir/tests/install/consumer.c" $flags >"$work/other.log" 2>&1; then
  fail "a program built for $other links the $runtime library"
elif ! grep -q "undefined reference to .*_TAV_built_for_$other" "$work/other.log"; then
  cat "$work/other.log"
  fail "a program built for $other fails to link for another reason"
else
  echo "built for $other: does not link ($(grep -o "_TAV_built_for_$other" \
    "$work/other.log" | sed -n 1p) is undefined)"
fi

exit "$status"
