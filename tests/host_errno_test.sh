#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds tav for a stand-in host whose C library owns __errno, as NetBSD's,
# OpenBSD's and bionic's do: an errno.h first on the include path that
# declares int *__errno(void) and reads errno through it, beside a small
# library that defines it (over this C library's own errno). tav must then
# define and export no __errno of its own, call the host's, and report the
# text for the number a program set through the host's errno.
#
#   host_errno_test.sh SOURCE GENERATOR C_COMPILER CXX_COMPILER
set -eu
source_dir=$1
generator=$2
cc=$3
cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}

mkdir "$work/include" "$work/host"
cat >"$work/include/errno.h" <<'EOT'
/* The stand-in host's errno.h: the numbers of the C library beneath, and
   errno read through the host's own accessor. */
#ifndef STAND_IN_ERRNO_H
#define STAND_IN_ERRNO_H
#include_next <errno.h>
#undef errno
#ifdef __cplusplus
extern "C"
#endif
int *__errno(void);
#define errno (*__errno())
#endif
EOT
cat >"$work/host/errno.c" <<'EOT'
/* The stand-in C library's accessor, over the real one beneath. */
extern int *__errno_location(void);
int *__errno(void) { return __errno_location(); }
EOT
"$cc" -shared -fPIC -o "$work/host/libhost.so" "$work/host/errno.c"

# The stand-in library comes last in every link, as a C library does.
host_flags="-I$work/include"
link_flags="-L$work/host -lhost -Wl,-rpath,$work/host"
cmake -S "$source_dir" -B "$work/build" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$host_flags" -DCMAKE_CXX_FLAGS="$host_flags" \
  -DCMAKE_C_STANDARD_LIBRARIES="$link_flags" \
  -DCMAKE_CXX_STANDARD_LIBRARIES="$link_flags" \
  -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF -DTAV_INSTALL=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
grep -q '^TAV_HOST_HAS_ERRNO_ACCESSOR:INTERNAL=1$' "$work/build/CMakeCache.txt" ||
  fail "configure did not find the host's __errno"
cmake --build "$work/build" --target tav >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
library=$(ls "$work"/build/libtav.so.*.* | sed -n 1p)

if nm -D --defined-only "$library" | grep -q -E ' __errno(@|$)'; then
  fail "the library defines and exports an __errno of its own"
else
  echo "the library defines no __errno"
fi
if nm -D --undefined-only "$library" | grep -q -E ' __errno(@|$)'; then
  echo "the library calls the host's __errno"
else
  fail "the library does not call the host's __errno"
fi

cat >"$work/report.c" <<'EOT'
#include <errno.h>
#include <tav/stdio.h>
int main(void) {
  errno = EACCES;
  _TAV_perror("open");
  return 0;
}
EOT
# shellcheck disable=SC2086 # the flags are words
"$cc" $host_flags -I"$source_dir/include" -I"$work/build/include" \
  -o "$work/report" "$work/report.c" "$library" $link_flags \
  -Wl,-rpath,"$work/build"
# A library whose __errno calls itself never returns: ten seconds is ample.
got=$(timeout 10 "$work/report" 2>&1 >/dev/null || true)
expected="open:$(printf '#include <string.h>\n#include <stdio.h>\n#include <errno.h>\nint main(void){fputs(strerror(EACCES),stdout);return 0;}\n' |
  "$cc" -x c -o "$work/text" - && "$work/text")"
if [ "$got" = "$expected" ]; then
  echo "report: $got"
else
  fail "report: expected '$expected', got '$got'"
fi
exit "$status"
