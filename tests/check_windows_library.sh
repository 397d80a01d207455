#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the built Windows library. A DLL is named for the interface's
# version and its C runtime (libtav-VERSION.dll for msvcrt.dll,
# libtav-VERSION-ucrt.dll for the Universal C Runtime) and exports exactly
# the public names and the runtime's own name (tav/export.h),
# its import library gives the functions as code and the stream as
# data, and it imports nothing but the system's DLLs and the C runtime (no
# libgcc_s, no libwinpthread, no libstdc++), and of the two runtimes only
# its own. A static library defines the
# public names and no other name outside the library's own namespace (its
# members, const ones among them, and its functions' local entities at any
# depth, a lambda's body in a lambda among them, are inside it; but for the
# compiler's references to data), and calls nothing of winpthreads,
# not even through libgcc's thread-local variables.
#
#   check_windows_library.sh OBJDUMP VERSION RUNTIME LIBRARY [IMPORT_LIBRARY]
set -eu
objdump=$1
version=$2
runtime=$3
library=$4
import_library=${5:-}
# The nm of the same binutils, beside objdump or on the path as it is.
nm=$(basename "$objdump" | sed 's/objdump$/nm/')
case $objdump in
*/*) nm=$(dirname "$objdump")/$nm ;;
esac
status=0
public=$(printf '%s\n' "_TAV_built_for_$runtime" _TAV_err _TAV_errc _TAV_error \
  _TAV_error_at_line _TAV_error_message_count _TAV_error_one_per_line \
  _TAV_error_print_progname _TAV_errx _TAV_fclose _TAV_fdopen _TAV_fprintf \
  _TAV_getprogname _TAV_perror _TAV_psignal _TAV_setprogname _TAV_signame \
  _TAV_snprintf _TAV_stderr_ _TAV_strerror _TAV_strerrorname _TAV_strsignal \
  _TAV_verr _TAV_verrc _TAV_verrx _TAV_version_number \
  _TAV_vfprintf _TAV_vsnprintf _TAV_vwarn _TAV_vwarnc _TAV_vwarnx _TAV_warn \
  _TAV_warnc _TAV_warnx __errno | sort)
if [ "$runtime" = ucrt ]; then
  dll=libtav-$version-ucrt.dll
else
  dll=libtav-$version.dll
fi

if [ -z "$import_library" ]; then
  defined=$("$nm" --defined-only --extern-only "$library" |
    awk 'NF == 3 { print $3 }' |
    grep -v -E -e '^_Z+N[rVK]*3tav' -e '^\.refptr\.' |
    sort -u)
  if [ "$defined" != "$public" ]; then
    echo "the static library defines more or less than its public names:"
    echo "$defined"
    status=1
  fi
  threads=$("$nm" --undefined-only "$library" |
    grep -e ' U pthread_' -e ' U __emutls_' | sort -u || true)
  if [ -n "$threads" ]; then
    echo "the static library needs winpthreads:"
    echo "$threads"
    status=1
  fi
  [ "$status" -eq 0 ] && echo "static library: the public names alone"
  exit "$status"
fi

if [ "$(basename "$library")" != "$dll" ]; then
  echo "the DLL is not named for version $version and $runtime: $library"
  status=1
fi
if ! "$nm" "$import_library" | grep -q " I $(echo "$dll" | tr .- __)_iname$"; then
  echo "the import library does not name $dll"
  status=1
fi

exports=$("$objdump" -p "$library" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$exports" != "$public" ]; then
  echo "exports other than the public names:"
  echo "$exports"
  status=1
fi

# The public data: the stream and GNU's three variables.
data="_TAV_error_message_count _TAV_error_one_per_line _TAV_error_print_progname _TAV_stderr_"
code=$("$nm" "$import_library" | awk '$2 == "T" { print $3 }' | sort -u)
if [ "$code" != "$(echo "$public" | grep -v -x -F "$(echo "$data" | tr ' ' '\n')")" ]; then
  echo "the import library's functions are not the public ones:"
  echo "$code"
  status=1
fi
for name in $data; do
  if ! "$nm" "$import_library" | grep -q " I __imp_$name\$"; then
    echo "the import library does not give $name as data"
    status=1
  fi
done

imports=$("$objdump" -p "$library" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  tr 'A-Z' 'a-z' | sort)
# The Universal C Runtime is reached through its API sets, api-ms-win-crt-*.
if [ "$runtime" = ucrt ]; then
  others=$(echo "$imports" | grep -v -e '^api-ms-win-crt-[a-z]*-l1-1-0\.dll$' \
    -e '^api-ms-win-core-synch-l1-2-0\.dll$' -e '^kernel32\.dll$' || true)
  crt=$(echo "$imports" | grep -c '^api-ms-win-crt-' || true)
else
  others=$(echo "$imports" | grep -v -e '^msvcrt\.dll$' \
    -e '^api-ms-win-core-synch-l1-2-0\.dll$' -e '^kernel32\.dll$' || true)
  crt=$(echo "$imports" | grep -c '^msvcrt\.dll$' || true)
fi
if [ -n "$others" ] || [ "$crt" -eq 0 ]; then
  echo "imports other than the system's and the C runtime's:"
  echo "$imports"
  status=1
fi

[ "$status" -eq 0 ] && echo "DLL: the public names, the system's DLLs alone"
exit "$status"
