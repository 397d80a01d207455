#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the built shared library: it needs only the C library at run time,
# exports exactly its public names, each as a strong symbol, and its stream
# object has the size that programs linked against it hold copies of, and
# it is linked with -z relro and -z now.
#
#   check_library.sh LIBRARY VERSION PROGRAM
#
# PROGRAM is a C program built against it by the same toolchain: what it
# needs besides tav is the C library, whatever its soname (libc.so.6 for
# glibc, libc.so for musl).
set -eu
library=$1
# While the major number is 0 the node is named after major and minor, as
# the soname is.
node=TAV_$2
program=$3
status=0

needs() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort; }
c_library=$(needs "$program" | grep -v '^libtav\.' || true)
needed=$(needs "$library")
if [ -z "$c_library" ] || [ "$needed" != "$c_library" ]; then
  echo "needs more than the C library ($c_library):"
  echo "$needed"
  status=1
fi

# Each public name, strong, under the version node of the release that
# brought it; the node itself is the one other symbol.
exported=$(objdump -T "$library" | awk '$2 == "g" && $4 != "*UND*" {
  print $(NF - 1), $NF, ($3 == "DO" ? "data" : "function") }' | sort -k2)
expected="$node $node data
$node _TAV_err function
$node _TAV_errc function
$node _TAV_error function
$node _TAV_error_at_line function
$node _TAV_error_message_count data
$node _TAV_error_one_per_line data
$node _TAV_error_print_progname data
$node _TAV_errx function
$node _TAV_fclose function
$node _TAV_fdopen function
$node _TAV_fprintf function
$node _TAV_getprogname function
$node _TAV_perror function
$node _TAV_psiginfo function
$node _TAV_psignal function
$node _TAV_setprogname function
$node _TAV_signame function
$node _TAV_snprintf function
$node _TAV_stderr_ data
$node _TAV_strerror function
$node _TAV_strerrorname function
$node _TAV_strsignal function
$node _TAV_verr function
$node _TAV_verrc function
$node _TAV_verrx function
$node _TAV_version_number function
$node _TAV_vfprintf function
$node _TAV_vsnprintf function
$node _TAV_vwarn function
$node _TAV_vwarnc function
$node _TAV_vwarnx function
$node _TAV_warn function
$node _TAV_warnc function
$node _TAV_warnx function
$node __errno function"
if [ "$exported" != "$expected" ]; then
  echo "exports differ from the public names, each strong under $node:"
  echo "$exported"
  status=1
fi
weak=$(objdump -T "$library" | awk '$2 == "w" && $4 != "*UND*"')
if [ -n "$weak" ]; then
  echo "weak exports:"
  echo "$weak"
  status=1
fi

stream_size=$(objdump -T "$library" | awk '$NF == "_TAV_stderr_" { print $5 }')
stream_size=$((0x${stream_size:-0}))
if [ "$stream_size" != 128 ]; then
  echo "_TAV_stderr_ is $stream_size bytes, not 128"
  status=1
fi

# Hardened as distributions link: relocations made read-only after load.
readelf -d "$library" | grep -q 'BIND_NOW' ||
  { echo "not linked with -z now"; status=1; }
readelf -lW "$library" | grep -q 'GNU_RELRO' ||
  { echo "not linked with -z relro"; status=1; }

[ "$status" = 0 ] && echo "library: dependencies and exports as expected"
exit "$status"
