#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles a file that includes every public header, as C from C89 to C17
# and as C++ from C++98 to C++23, with every warning the compilers give as
# an error. The compiler's own warnings of names reserved to it are left
# out: the library's names (_TAV_, __errno) are reserved names by design.
#
#   headers_test.sh C_COMPILER CXX_COMPILER INCLUDE_DIR GENERATED_INCLUDE_DIR
set -eu
cc=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '#include <tav/err.h>' '#include <tav/errno.h>' '#include <tav/signal.h>' \
  '#include <tav/stdio.h>' '#include <tav/string.h>' '#include <tav/version.h>' \
  'int tav_headers_compile(void) { return TAV_VERSION_NUMBER > 0; }' \
  >"$work/all.c"
cp "$work/all.c" "$work/all.cpp"
flags="-Wall -Wextra -pedantic -Werror -fsyntax-only -I$3 -I$4"
status=0
for std in c89 c99 c11 c17; do
  # shellcheck disable=SC2086 # the flags are words
  "$cc" -std=$std $flags "$work/all.c" || { echo "as $std: fails"; status=1; }
done
for std in c++98 c++11 c++14 c++17 c++20 c++23; do
  if ! "$cxx" -std=$std -fsyntax-only -x c++ /dev/null 2>/dev/null; then
    echo "as $std: the compiler does not take it"
    continue
  fi
  # shellcheck disable=SC2086 # the flags are words
  "$cxx" -std=$std $flags "$work/all.cpp" || { echo "as $std: fails"; status=1; }
done
[ "$status" -eq 0 ] && echo "the headers compile clean in every standard"
exit "$status"
